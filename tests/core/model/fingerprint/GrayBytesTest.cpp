/*
 * Checks how GrayBytes, an optional run of bytes, shares its storage and when it stops sharing.
 * Copies start out on the same bytes, and a write separates the written side only while another
 * holder exists. Equality and hashing follow the content, and "none" stays distinct from "zero
 * bytes". The last test repeats the sharing and equality checks on FrameHash, which carries such a
 * value as its picture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/model/fingerprint/FrameHash.hpp"
#include "core/model/fingerprint/GrayBytes.hpp"
#include "support/GrayBytesPrinting.hpp"

using namespace veradon;

namespace {
using Bytes = std::vector<std::uint8_t>;
} // namespace

// A copy reads the same bytes without copying them; a write through either side changes that side
// only, whichever side writes and whichever way it writes.
TEST(GrayBytes, WritingThroughACopyLeavesTheOtherAlone) {
    struct Case {
        const char* name;
        bool writeThroughCopy;
        // A plain function pointer, so the lambdas in the table can't capture anything; each write
        // has to reach its bytes through the GrayBytes it is given.
        void (*write)(GrayBytes&);
    };
    const Case cases[] = {
        {"element through the copy", true, [](GrayBytes& b) { (*b)[1] = 9; }},
        {"element through the original", false, [](GrayBytes& b) { (*b)[1] = 9; }},
        {"shortened through the copy", true, [](GrayBytes& b) { b->pop_back(); }},
        {"filled through the original", false, [](GrayBytes& b) { std::fill(b->begin(), b->end(), 9); }},
    };
    for (const auto& c : cases) {
        GrayBytes original(Bytes{1, 2, 3});
        GrayBytes copy = original;
        // Stops the test if the copy did not share at the start, since the later checks would then
        // pass without any separation having taken place.
        ASSERT_TRUE(copy.sharesBytesWith(original)) << c.name;
        GrayBytes& written = c.writeThroughCopy ? copy : original;
        const GrayBytes& untouched = c.writeThroughCopy ? original : copy;
        c.write(written);
        EXPECT_EQ(untouched, (Bytes{1, 2, 3})) << c.name;
        // Shows that the write really took effect: the four cases leave {1, 9, 3}, {1, 9, 3}, {1,
        // 2} and {9, 9, 9}.
        EXPECT_NE(written, (Bytes{1, 2, 3})) << c.name;
        EXPECT_FALSE(written.sharesBytesWith(untouched)) << c.name;
    }

    // With no other holder left, a write keeps the bytes where they are.
    GrayBytes alone(Bytes{1, 2, 3});
    const std::uint8_t* before = alone->data();
    {
        // The inner block ends this second holder before the write below. Were it still alive, the
        // write would have to move to bytes of its own and the address would change.
        const GrayBytes passing = alone;
    }
    (*alone)[0] = 7;
    EXPECT_EQ(alone->data(), before);
    EXPECT_EQ(alone, (Bytes{7, 2, 3}));
}

TEST(GrayBytes, EqualByContent) {
    struct Case {
        const char* name;
        GrayBytes left;
        GrayBytes right;
        bool equal;
    };
    const Case cases[] = {
        {"both none", std::nullopt, GrayBytes{}, true},
        {"none and no bytes", std::nullopt, Bytes{}, false},
        {"equal bytes held apart", Bytes{1, 2, 3}, Bytes{1, 2, 3}, true},
        {"one byte apart", Bytes{1, 2, 3}, Bytes{1, 2, 4}, false},
        {"a byte shorter", Bytes{1, 2, 3}, Bytes{1, 2}, false},
        {"bytes and none", Bytes{1}, std::nullopt, false},
        {"from an empty optional", std::optional<Bytes>{}, std::nullopt, true},
        {"from a filled optional", std::optional<Bytes>{Bytes{5}}, Bytes{5}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;
        EXPECT_EQ(c.right == c.left, c.equal) << c.name;
        // Hashes are compared for equal pairs only, because unequal values may collide.
        if (c.equal) {
            EXPECT_EQ(std::hash<GrayBytes>{}(c.left), std::hash<GrayBytes>{}(c.right)) << c.name;
        }
    }
}

TEST(GrayBytes, ValueAndSize) {
    struct Case {
        const char* name;
        GrayBytes bytes;
        bool hasValue;
        std::size_t size;
    };
    // The first two rows both have size 0, so only has_value() tells none from an empty run.
    const Case cases[] = {
        {"none", std::nullopt, false, 0},
        {"no bytes", Bytes{}, true, 0},
        {"a picture", Bytes(FrameHash::kGrayByteCount, 3), true, 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes.has_value(), c.hasValue) << c.name;
        EXPECT_EQ(static_cast<bool>(c.bytes), c.hasValue) << c.name;
        EXPECT_EQ(c.bytes.size(), c.size) << c.name;
    }
    GrayBytes reset(Bytes{1});
    reset.reset();
    EXPECT_FALSE(reset.has_value());
    EXPECT_EQ(reset, std::nullopt);
}

// Frames, and the fingerprints that hold them, share their pictures when copied, compare by the
// pictures' content, and a copy's write to its picture never shows in the frame it was copied from.
TEST(GrayBytes, FrameCopiesSharePicturesUntilOneIsWritten) {
    FrameHash frame{0.5, 1.0, 42, 100, 50, Bytes(FrameHash::kGrayByteCount, 8)};
    FrameHash copy = frame;
    EXPECT_TRUE(copy.grayBytes.sharesBytesWith(frame.grayBytes));
    EXPECT_EQ(copy, frame);

    // Built separately from frame, so this equality can't come from shared storage.
    FrameHash rebuilt{0.5, 1.0, 42, 100, 50, Bytes(FrameHash::kGrayByteCount, 8)};
    EXPECT_EQ(rebuilt, frame);

    (*copy.grayBytes)[1023] = 9;
    // Only the last of the 1024 bytes differs, so the comparison has to read the picture to its
    // end.
    EXPECT_NE(copy, frame);
    EXPECT_EQ((*frame.grayBytes)[1023], 8);
    EXPECT_TRUE(frame.hasGrayBytes());
    EXPECT_TRUE(copy.hasGrayBytes());
}
