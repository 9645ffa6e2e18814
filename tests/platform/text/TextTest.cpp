/*
 * Checks Unicode composition, UTF-8 validation and trimming on small byte strings, including
 * malformed ones, which composing hands back unchanged.
 */
#include <gtest/gtest.h>

#include "platform/text/Text.hpp"

using namespace veradon;

TEST(Text, NfcComposesDecomposedNames) {
    const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute
    const std::string composed = "Caf\xC3\xA9";     // é
    EXPECT_EQ(text::nfc(decomposed), composed);
    EXPECT_EQ(text::nfc(composed), composed);
    // The two differ in bytes but compare equal, as both are composed first.
    EXPECT_EQ(text::compareNormalized(decomposed, composed), 0);
    EXPECT_LT(text::compareNormalized("a", "b"), 0);
    EXPECT_EQ(text::nfc("\xFF\xFE"), "\xFF\xFE"); // invalid UTF-8 left alone
}

TEST(Text, Utf8Validity) {
    EXPECT_TRUE(text::isValidUtf8("plain"));
    EXPECT_TRUE(text::isValidUtf8("Caf\xC3\xA9"));
    // A lead byte of a two-byte character with nothing after it.
    EXPECT_FALSE(text::isValidUtf8("bad\xC3"));
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80")); // surrogate
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(text::trimmed(" \t\n x y \xC2\xA0"), "x y"); // includes NO-BREAK SPACE
    EXPECT_EQ(text::trimmed("   "), "");
}
