/*
 * Checks the text forms of file names, which are arbitrary bytes and need not be UTF-8. The
 * displayed form is for reading and loses ill-formed bytes; the escaped form can be turned back
 * exactly. Cutting and marking keep names within a byte limit, and the JSON functions store the
 * displayed form, adding the escaped one when needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files/paths/PathText.hpp"

namespace veradon {
namespace {

TEST(PathText, ShowsIllFormedBytesAsReplacementCharactersAndEscapesThemExactly) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string displayed;
        std::string escaped;
    };
    // Each ill-formed byte here yields its own replacement character, so C0 AF shows two. The
    // percent sign is escaped as well; otherwise a name that really contains "%FF" would unescape
    // to a different one.
    const Case cases[] = {
        {"plain ASCII", "/clips/a.mov", "/clips/a.mov", "/clips/a.mov"},
        {"UTF-8 letters", "/Média/été.mov", "/Média/été.mov", "/Média/été.mov"},
        {"a percent sign", "/100% sure.mov", "/100% sure.mov", "/100%25 sure.mov"},
        {"byte 0xFF", "/a\xFF.mov", "/a\uFFFD.mov", "/a%FF.mov"},
        {"Latin-1 letter", "/caf\xE9.mov", "/caf\uFFFD.mov", "/caf%E9.mov"},
        {"truncated sequence at the end", "/x\xC3", "/x\uFFFD", "/x%C3"},
        {"lone continuation bytes", "\x80\x80", "\uFFFD\uFFFD", "%80%80"},
        {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD", "%C0%AF"},
        {"both kinds", "%\xFE", "%\uFFFD", "%25%FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathText::displayed(c.bytes), c.displayed);
        EXPECT_EQ(pathText::escaped(c.bytes), c.escaped);
        EXPECT_EQ(pathText::unescaped(c.escaped), c.bytes);
    }
    for (const char* malformed : {"%", "%4", "a%G0", "%%"}) {
        EXPECT_EQ(pathText::unescaped(malformed), std::nullopt) << malformed;
    }
}

TEST(PathText, LongNamesAreCutBetweenCharactersKeepingMarkAndExtension) {
    const std::string e = "\xC3\xA9";       // two bytes
    const std::string note = "\xF0\x9D\x85\x9D"; // four bytes
    struct Cut {
        std::string bytes;
        std::size_t limit;
        std::string expected;
    };
    // Limits count bytes. In "aéé" the first é takes bytes 2 and 3, so a limit of 2 falls back to
    // "a" and a limit of 3 keeps it.
    const Cut cuts[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a" + e + e, 2, "a"},        // the limit falls inside the first é
        {"a" + e + e, 3, "a" + e},    // right after it
        {"a" + note, 4, "a"},         // inside a four-byte character
        {"ab\xFF\xFE", 3, "ab\xFF"}, // not UTF-8: cut where the limit falls
        {"a\x80\x80\x80\x80", 3, "a\x80\x80"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.bytes + " to " + std::to_string(c.limit));
        EXPECT_EQ(pathText::leadingCharacters(c.bytes, c.limit), c.expected);
    }

    struct Mark {
        std::string name;
        std::string mark;
        std::size_t limit;
        std::string expected;
    };
    const std::string longExtension = "." + std::string(40, 'x');
    // The stem gives way first: "abcdefgh.mov" with "~1" at limit 10 leaves 10 - 2 - 4 = 4 bytes,
    // "abcd". With three é and "~" there are 5 bytes, enough for two whole letters. The 41-byte
    // extension cannot fit in 12, so the name is cut as a whole to 10 bytes; at 255 it is kept. A
    // mark longer than the limit is itself cut.
    const Mark marks[] = {
        {"clip.mov", " (2)", 255, "clip (2).mov"},
        {".hidden", "~1", 255, ".hidden~1"},
        {"clip.", "~1", 255, "clip.~1"},
        {"abcdefgh.mov", "~1", 10, "abcd~1.mov"},
        {e + e + e + ".mov", "~", 10, e + e + "~.mov"},
        {"abcdefgh" + longExtension, "~1", 12, "abcdefgh.x~1"}, // a long extension is no extension
        {"abcdefgh" + longExtension, "~1", 255, "abcdefgh~1" + longExtension},
        {"clip.mov", std::string(20, 'm'), 10, std::string(10, 'm')},
    };
    for (const auto& c : marks) {
        SCOPED_TRACE(c.name + " with " + c.mark);
        EXPECT_EQ(pathText::markedName(c.name, c.mark, c.limit), c.expected);
    }
}

TEST(PathText, JsonKeepsUtf8PathsPlainAndOtherPathsExact) {
    struct Case {
        const char* name;
        std::string path;
        bool escapedKey;
    };
    // The second literal is split after \xE9 because a hex escape takes in every hex digit that
    // follows, and the "d" would become part of it.
    const Case cases[] = {
        {"UTF-8", "/Média/100% été.mov", false},
        {"not UTF-8", "/M\xE9" "dia/100% \xFF.mov", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json object = Json::object();
        pathText::putPath(object, "source", c.path);
        const std::string text = json::dump(object); // writing never fails for a name
        const Json read = json::parse(text);
        EXPECT_EQ(read.contains("sourceEscaped"), c.escapedKey);
        EXPECT_EQ(read.at("source").get<std::string>(), pathText::displayed(c.path));
        // For the second case "source" holds replacement characters, so the exact bytes can only
        // come from "sourceEscaped".
        EXPECT_EQ(pathText::requirePath(read, "source"), c.path);
        EXPECT_EQ(pathText::optionalPath(read, "source"), c.path);
    }
    // Text written before escaped forms existed reads as it always did, "%" and all.
    EXPECT_EQ(pathText::requirePath(json::parse(R"({"source":"\/a\/100%25.mov"})"), "source"), "/a/100%25.mov");
    EXPECT_EQ(pathText::optionalPath(json::parse("{}"), "source"), std::nullopt);
    // The same missing key is an empty result for optionalPath but an error here.
    EXPECT_THROW(pathText::requirePath(json::parse("{}"), "source"), json::JsonError);
    // A malformed escaped form is an error even though "source" is readable; falling back to it
    // could name a different file.
    EXPECT_THROW(pathText::requirePath(json::parse(R"({"source":"a","sourceEscaped":"%Z1"})"), "source"),
                 json::JsonError);
}

} // namespace
} // namespace veradon
