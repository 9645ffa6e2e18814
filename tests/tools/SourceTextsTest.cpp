/*
 * Feeds small C++ and QML sources to readSourceTexts and compares what it reports: the texts, the
 * counted pairs, the looked-up keys and the problems. The tables compare whole lists in order, so
 * a missing text, an invented one and a misplaced one all fail. Line numbers are checked for QML
 * texts and for counted pairs.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "SourceTexts.hpp"

namespace veradon::l10nkeys {

// Stands outside the unnamed namespace because gtest finds PrintTo by argument-dependent lookup,
// which would not look in there. Failed comparisons then show the line and both forms instead of
// raw bytes.
void PrintTo(const CountedText& text, std::ostream* out) {
    *out << text.line << ": \"" << text.one << "\" / \"" << text.other << "\"";
}

namespace {

// Drops the line numbers and keeps the order, so that the tables can list plain strings.
std::vector<std::string> textsOf(const SourceTexts& read) {
    std::vector<std::string> texts;
    for (const auto& text : read.texts) texts.push_back(text.text);
    return texts;
}

// A text the lexer misses would escape the checks over the program's texts; one it invents from code
// would only be noise. Each case reads a small source as the build does.
TEST(SourceTexts, ReadsTheTextsOfCppSources) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"adjacent literals across lines and comments join",
         "L10n::tr(\"Show \" // first part\n  /* a \"quoted\" note */ \"in Finder\");", {"Show in Finder"}},
        {"escapes are decoded", R"(f("a\tb\n\"c\" \\ \u2022 \x41\101");)", {"a\tb\n\"c\" \\ \xe2\x80\xa2 AA"}},
        {"raw strings keep their text", "auto s = R\"j({\"Mac\": 1})j\"; auto t = u8R\"(x)\";", {"{\"Mac\": 1}", "x"}},
        {"prefixes and suffixes", "auto a = u8\"one\"; auto b = L\"two\"sv; auto c = \"three\"s;", {"one", "two", "three"}},
        {"character literals and digit separators are not texts",
         "char q = '\"'; char e = '\\''; int n = 1'000'000; auto h = 0xFF'FF; f(\"after\");", {"after"}},
        {"an include names a path", "#include \"platform/Finder.hpp\"\n#define NAME \"Defined\"\nf(\"x\");",
         {"Defined", "x"}},
        {"a continued include line", "#  include \\\n \"a.hpp\"\nf(\"y\");", {"y"}},
        {"comments hold no texts", "// it's \"Finder\"\n/* \"Mac\" */ f(\"z\"); // \"Dock\"", {"z"}},
        {"literals apart stay apart", "f(\"a\", \"b\"); g(\"c\" + x + \"d\");", {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        const auto read = readSourceTexts(c.source, SourceLanguage::cpp);
        EXPECT_EQ(textsOf(read), c.expected) << c.name;
        EXPECT_TRUE(read.problems.empty()) << c.name;
    }
}

TEST(SourceTexts, ReadsTheTextsOfQmlSources) {
    const char* source = "import QtQuick\n"
                         "// the window's \"title\"\n"
                         "Label {\n"
                         "    text: L10n.tr(\"Show in Finder\", L10n.revision)\n"
                         "    property var rows: [{title: 'Allow \\'tagged\\' files'}, {title: `Template`}]\n"
                         "    /* a block: \"Dock\" */ width: 0.5 * 2\n"
                         "    Accessible.name: \"caf\\u00e9 \\u{1F600}\"\n"
                         "}\n";
    const auto read = readSourceTexts(source, SourceLanguage::qml);
    EXPECT_EQ(textsOf(read), (std::vector<std::string>{"Show in Finder", "Allow 'tagged' files", "Template",
                                                       "caf\xc3\xa9 \xf0\x9f\x98\x80"}));
    EXPECT_TRUE(read.problems.empty());
    // An assertion that ends the test, since the lines below index into the list.
    ASSERT_EQ(read.texts.size(), 4u);
    EXPECT_EQ(read.texts[0].line, 4);
    EXPECT_EQ(read.texts[3].line, 7);
}

TEST(SourceTexts, CountedTextsAreTheLiteralFormsOfPluralCalls) {
    const char* cpp = "auto a = L10n::plural(\"%d file\", \"%d \"\n \"files\", n);\n"
                      "std::string L10n::plural(std::string_view one, std::string_view other, std::int64_t count) {\n"
                      "    return L10n::plural(one, other, count, {count});\n"
                      "}\n"
                      "auto b = L10n::plural(\"%d group\", \"%d groups\", g, {g, L10n::plural(\"%d copy\", \"%d copies\", c)});\n";
    const auto read = readSourceTexts(cpp, SourceLanguage::cpp);
    EXPECT_EQ(read.counted, (std::vector<CountedText>{{1, "%d file", "%d files"},
                                                      {6, "%d group", "%d groups"},
                                                      {6, "%d copy", "%d copies"}}));
    const auto qml = readSourceTexts("text: L10n.plural(\"%d folder\", \"%d folders\", n, [], L10n.revision)",
                                     SourceLanguage::qml);
    EXPECT_EQ(qml.counted, (std::vector<CountedText>{{1, "%d folder", "%d folders"}}));
    // C++ spells the lookup with "::" only.
    EXPECT_TRUE(readSourceTexts("L10n.plural(\"a\", \"b\", n);", SourceLanguage::cpp).counted.empty());
}

// The keys a table must hold: literal first arguments of tr and format, joined across lines; a key
// held in a variable, a literal elsewhere in the call and another object's tr are not.
TEST(SourceTexts, LookedUpTextsAreTheLiteralKeysOfTrAndFormatCalls) {
    // In the second case "x" is an argument and not the key, and "a" + b is only partly a literal,
    // so neither counts.
    const struct {
        const char* source;
        SourceLanguage language;
        std::vector<std::string> expected;
    } cases[] = {
        {"L10n::tr(\"Keep\"); L10n::format(\"%@ of \"\n \"%@\", {a, b});", SourceLanguage::cpp, {"Keep", "%@ of %@"}},
        {"L10n::tr(key); L10n::format(kFormat, {\"x\"}); L10n::tr(\"a\" + b); other.tr(\"c\");", SourceLanguage::cpp, {}},
        {"text: L10n.tr(\"Keep\", L10n.revision) + L10n.format(\"%d videos\", [n], L10n.revision)", SourceLanguage::qml,
         {"Keep", "%d videos"}},
        {"L10n.tr(\"a\");", SourceLanguage::cpp, {}}, // C++ spells the lookup with "::" only
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& text : readSourceTexts(c.source, c.language).lookedUp) found.push_back(text.text);
        EXPECT_EQ(found, c.expected) << c.source;
    }
}

// Only the presence of a problem is checked, not its wording. The raw string does meet a closing
// parenthesis and a quote, but its delimiter asks for )x", so it runs on to the end of the source.
TEST(SourceTexts, ASourceThatDoesNotEndIsAProblem) {
    const struct {
        const char* source;
        SourceLanguage language;
    } cases[] = {
        {"f(\"never closed);\n", SourceLanguage::cpp},
        {"/* never closed", SourceLanguage::cpp},
        {"auto s = R\"x(never closed)\";", SourceLanguage::cpp},
        {"text: 'never closed\n", SourceLanguage::qml},
    };
    for (const auto& c : cases) EXPECT_FALSE(readSourceTexts(c.source, c.language).problems.empty()) << c.source;
}

} // namespace
} // namespace veradon::l10nkeys
