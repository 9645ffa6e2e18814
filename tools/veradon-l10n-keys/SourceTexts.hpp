#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veradon::l10nkeys {

// The language of a source file: C++ (.cpp, .hpp) or QML and JavaScript (.qml, .js).
enum class SourceLanguage { cpp, qml };

// A text literal as the program holds it at run time: escapes decoded, adjacent C++ literals joined.
struct SourceText {
    int line = 0; // of the literal's first part, counted from 1
    std::string text;
    bool operator==(const SourceText&) const = default;
};

// The two English forms of a counted text: the first two arguments of a call to the lookup's plural
// (`L10n::plural("%d file", "%d files", n)` in C++, `L10n.plural(...)` in QML).
struct CountedText {
    int line = 0;
    std::string one;
    std::string other;
    bool operator==(const CountedText&) const = default;
};

struct SourceTexts {
    std::vector<SourceText> texts;     // every text literal, in source order
    std::vector<CountedText> counted;  // every call of the plural lookup whose two forms are literals
    std::vector<SourceText> lookedUp;  // the literal key of every call of the lookup's tr or format
    std::vector<std::string> problems; // what could not be read (an unterminated literal or comment)
};

// A text is looked up when it is the first argument of `L10n::tr("...")` or `L10n::format("...", ...)`
// in C++, `L10n.tr(...)` or `L10n.format(...)` in QML: a text the program certainly shows.
//
// Reads every text literal of one source file: string literals of any encoding prefix, raw strings
// and user-defined suffixes in C++; double-quoted, single-quoted and template literals in QML and
// JavaScript. Comments, character literals, digit separators and the paths of #include lines are not
// texts.
SourceTexts readSourceTexts(std::string_view source, SourceLanguage language);

} // namespace veradon::l10nkeys
