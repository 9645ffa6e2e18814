/*
 * Checks the comparison, search and lowercasing meant for text that people read, with accented
 * samples spelled out as UTF-8 bytes. Comparing tells accents apart, while searching ignores them,
 * so the two cannot stand in for each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/CaseMapping.hpp"
#include "platform/text/LocalizedText.hpp"

using namespace veradon;

TEST(LocalizedText, CompareOrdersNumbersByValueAndIgnoresCase) {
    struct Case {
        std::string a, b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"file 2", "file 10", -1},
        {"file 10", "file 2", 1},
        {"Folder", "folder", 0},               // case-insensitive
        {"resume", "r\xC3\xA9sum\xC3\xA9", -1}, // accents still tell texts apart
        {"Cafe\xCC\x81", "Caf\xC3\xA9", 0},    // NFD and NFC forms are the same text
        {"a", "b", -1},
        {"B", "a", 1},
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        const int result = text::localizedStandardCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so that only its sign counts.
        EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(LocalizedText, CompareReadsPastEmbeddedNul) {
    // The length is given because the literal holds a NUL: 12 characters, the NUL and two more
    // make 15. A comparison that stopped at the NUL would find the texts equal.
    const std::string a("Photos - Lib\0/a", 15);
    const std::string b("Photos - Lib\0/b", 15);
    EXPECT_LT(text::localizedStandardCompare(a, b), 0);
}

TEST(LocalizedText, ContainsIgnoresCaseAndAccents) {
    struct Case {
        std::string text, pattern;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"Holiday Caf\xC3\xA9.mov", "cafe", true},
        {"HOLIDAY.mov", "holi", true},
        {"Cafe\xCC\x81 night.mov", "caf\xC3\xA9 n", true}, // decomposed text, composed pattern
        {"Holiday.mov", "party", false},
        {"Holiday.mov", "", false},
        {"", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(text::localizedStandardContains(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;

    // One search object serves several texts, and accents are ignored in the pattern as well.
    text::LocalizedSearch search("\xC3\xA9T\xC3\xA9");
    EXPECT_TRUE(search.isFoundIn("summer ete 2020"));
    EXPECT_FALSE(search.isFoundIn("winter"));
    EXPECT_TRUE(search.isFoundIn("\xC3\x89T\xC3\x89"));
}

TEST(CaseMapping, LowercasesAsciiAndUnicode) {
    EXPECT_EQ(text::lowercased("H264"), "h264");
    // The literals are split because "B" would otherwise be read as part of the hexadecimal
    // escape.
    EXPECT_EQ(text::lowercased("\xC3\x80" "B"), "\xC3\xA0" "b");
    EXPECT_EQ(text::lowercased("\xFF" "A"), "\xFF" "A"); // invalid UTF-8 untouched
}
