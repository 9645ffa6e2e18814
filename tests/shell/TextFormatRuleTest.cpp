#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The QML source with its comments and string literals blanked (newlines kept), so that what is left
// is structure only.
std::string structureOf(const std::string& source) {
    std::string out = source;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(out.find("*/", i + 2), out.size() - 2) + 2;
            for (; i < end; ++i) if (out[i] != '\n') out[i] = ' ';
            --i;
        } else if (out[i] == '"' || out[i] == '\'' || out[i] == '`') {
            const char quote = out[i];
            out[i] = ' ';
            for (++i; i < out.size() && out[i] != quote; ++i) {
                if (out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
                if (out[i] != '\n') out[i] = ' ';
            }
            if (i < out.size()) out[i] = ' ';
        }
    }
    return out;
}

// The text elements of a QML source that would decide by content whether their text is markup: every
// Text, Label, TextEdit and TextArea must state `textFormat` itself, as plain text. One line per
// element found, "line: what is wrong".
std::vector<std::string> textElementsNotPlain(const std::string& source) {
    const std::string structure = structureOf(source);
    static const std::regex opening(R"((^|[\s:;{])(Text|Label|TextEdit|TextArea)\s*\{)");
    static const std::regex format(R"((^|[\s;{])textFormat\s*:\s*([A-Za-z.]+))");
    std::vector<std::string> found;
    for (std::sregex_iterator it(structure.begin(), structure.end(), opening), end; it != end; ++it) {
        const std::size_t open = static_cast<std::size_t>(it->position(0) + it->length(0) - 1);
        // The element's own properties: its body without the bodies of the objects inside it.
        std::string own;
        int depth = 0;
        for (std::size_t i = open; i < structure.size(); ++i) {
            if (structure[i] == '{') ++depth;
            if (depth == 1 && structure[i] != '{') own += structure[i];
            if (structure[i] == '}' && --depth == 0) break;
        }
        const auto line = 1 + std::count(structure.begin(), structure.begin() + static_cast<std::ptrdiff_t>(open), '\n');
        std::smatch stated;
        const std::string element = (*it)[2];
        if (!std::regex_search(own, stated, format)) {
            found.push_back(std::to_string(line) + ": " + element + " without textFormat");
        } else if (stated[2] != "Text.PlainText" && stated[2] != "TextEdit.PlainText") {
            found.push_back(std::to_string(line) + ": " + element + " with textFormat " + stated[2].str());
        }
    }
    return found;
}

// The rule's reader finds the text elements a view can hold, wherever they sit, and nothing in
// comments, strings or enum names.
TEST(TextFormatRule, FindsEveryTextElementThatDoesNotDrawItsTextAsWritten) {
    const struct {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"a label without a format", "Item {\n    Label {\n        text: name\n    }\n}", {"2: Label without textFormat"}},
        {"one line, a delegate and a content item",
         "Item {\n  Label { text: a }\n  delegate: Text { text: b }\n  contentItem: TextEdit {}\n  TextArea{}\n}",
         {"2: Label without textFormat", "3: Text without textFormat", "4: TextEdit without textFormat",
          "5: TextArea without textFormat"}},
        {"plain text stated, on one line or several",
         "Label { textFormat: Text.PlainText; text: a }\nTextArea {\n  id: t\n  textFormat: TextEdit.PlainText\n}", {}},
        {"markup or deciding by content", "Text { textFormat: Text.RichText }\nLabel { textFormat: Text.AutoText }",
         {"1: Text with textFormat Text.RichText", "2: Label with textFormat Text.AutoText"}},
        {"a format stated only by an object inside does not count",
         "Label {\n  text: a\n  Text { textFormat: Text.PlainText }\n}", {"1: Label without textFormat"}},
        {"names in comments, strings and enums are not elements",
         "// Label { old }\n/* Text { } */\nItem { property string s: \"Label { x }\"; elide: Text.ElideRight }", {}},
        {"other types whose names end so", "StaticText { text: a }\nMyLabel { }\nTextField { }", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(textElementsNotPlain(c.source), c.expected) << c.name;
}

// A view that imports a style of its own (or the templates, which draw nothing) takes its controls
// from there rather than from the application's style, whose tooltips and labels draw their text as
// written. One line per import found, "line: import".
std::vector<std::string> importsPastTheStyle(const std::string& source) {
    const std::string structure = structureOf(source);
    static const std::regex import(R"((^|\n)\s*import\s+(QtQuick\.(Controls\.[A-Za-z.]+|Templates)))");
    std::vector<std::string> found;
    for (std::sregex_iterator it(structure.begin(), structure.end(), import), end; it != end; ++it) {
        const auto at = static_cast<std::ptrdiff_t>(it->position(2));
        const auto line = 1 + std::count(structure.begin(), structure.begin() + at, '\n');
        found.push_back(std::to_string(line) + ": import " + (*it)[2].str());
    }
    return found;
}

TEST(TextFormatRule, FindsTheImportsThatGoPastTheApplicationsStyle) {
    const struct {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"the controls and other modules", "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport veradon\n", {}},
        {"a style or the templates",
         "import QtQuick\nimport QtQuick.Controls.Basic\n  import QtQuick.Templates as T\nimport QtQuick.Controls.Material 2.15",
         {"2: import QtQuick.Controls.Basic", "3: import QtQuick.Templates", "4: import QtQuick.Controls.Material"}},
        {"in a comment", "// import QtQuick.Controls.Basic\nimport QtQuick.Controls", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(importsPastTheStyle(c.source), c.expected) << c.name;
}

// The QML sources below `folder` of the shell, each with its path from there.
std::vector<std::pair<std::string, std::string>> qmlSources(const char* folder) {
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VERADON_SHELL_SOURCE_DIR) / folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".qml") continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        sources.emplace_back(fs::relative(entry.path(), VERADON_SHELL_SOURCE_DIR).string(), text.str());
    }
    return sources;
}

std::string lines(const std::vector<std::string>& found) {
    std::string all;
    for (const auto& line : found) all += line + "\n";
    return all;
}

// Every window and sheet draws file and folder names, paths, tags and volume names as written: no
// text element of the views or of the application's style decides by its content that a name is
// markup, and every view takes its controls (their tooltips and labels) from that style.
TEST(TextFormatRule, EveryTextElementOfTheViewsDrawsItsTextAsWritten) {
    const auto views = qmlSources("qml");
    const auto style = qmlSources("style");
    EXPECT_GT(views.size(), 50u); // the walk reads the views
    EXPECT_GE(style.size(), 2u);  // and the style's tooltip and label
    std::vector<std::string> found;
    for (const auto& sources : {views, style}) {
        for (const auto& [path, source] : sources) {
            for (const auto& problem : textElementsNotPlain(source)) found.push_back(path + ":" + problem);
        }
    }
    for (const auto& [path, source] : views) {
        for (const auto& problem : importsPastTheStyle(source)) found.push_back(path + ":" + problem);
    }
    EXPECT_TRUE(found.empty()) << lines(found);
}

} // namespace
} // namespace veradon
