/*
 * Checks how lists of tags are turned into property list bytes and back, and how they are read
 * from and added to a file's extended attribute. The codec tests work on byte strings alone, while
 * the fixture's tests store the same samples on a real file with setxattr and read them through
 * the library. Reading is lenient and gives no entries for whatever it cannot use; adding is
 * strict and throws, because writing over a value it could not read would lose the user's tags.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/xattr.h>

#include "platform/tags/UserTagsAttribute.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Entries = std::vector<std::string>;

// Binary property lists as the other desktop writes them (made with Python's plistlib).
// ["Red\n6", "Work", "Urgent\n6"]
const std::string kBinaryArray(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xa3\x01\x02\x03\x55\x52\x65\x64\x0a\x36\x54\x57\x6f\x72\x6b\x58\x55\x72\x67\x65"
    "\x6e\x74\x0a\x36\x08\x0c\x12\x17\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20",
    68);
// ["Café ☃"], stored as UTF-16
const std::string kBinaryUtf16(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xa1\x01\x66\x00\x43\x00\x61\x00\x66\x00\xe9\x00\x20\x26\x03\x08\x0a\x00\x00\x00"
    "\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x17",
    57);
// []
const std::string kBinaryEmpty(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xa0\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x09",
    42);
// {"a": "b"}
const std::string kBinaryDictionary(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x51\x61\x51\x62\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f",
    50);
// ["Work", 5]
const std::string kBinaryMixed(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xa2\x01\x02\x54\x57\x6f\x72\x6b\x10\x05\x08\x0b\x10\x00\x00\x00\x00\x00\x00\x01"
    "\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x12",
    53);
// An entry's name and colour number are parted by a real line break inside the string element, so
// the parser must keep white space there.
const std::string kXmlArray =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<array>\n\t<string>Blue\n4</string>\n\t<string>Home</string>\n</array>\n</plist>\n";

TEST(UserTagsAttribute, DecodesArraysOfTextsInEitherFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Entries> entries;
    };
    // An array without entries gives an empty list, whereas a wrong root, a foreign element or
    // damaged bytes give nullopt. One bad element rejects the whole array: the mixed sample does
    // not yield its "Work". The truncated sample keeps 40 of 68 bytes, which cuts into the 32-byte
    // trailer that a binary property list is read from.
    const std::vector<Case> cases = {
        {"binary", kBinaryArray, Entries{"Red\n6", "Work", "Urgent\n6"}},
        {"binary UTF-16 text", kBinaryUtf16, Entries{"Caf\xc3\xa9 \xe2\x98\x83"}},
        {"empty array", kBinaryEmpty, Entries{}},
        {"XML", kXmlArray, Entries{"Blue\n4", "Home"}},
        {"dictionary root", kBinaryDictionary, std::nullopt},
        {"an entry that is no text", kBinaryMixed, std::nullopt},
        {"truncated binary", kBinaryArray.substr(0, 40), std::nullopt},
        {"not a property list", "Red\n6", std::nullopt},
        {"no bytes", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tags::decodeStringArray(c.bytes), c.entries) << c.name;
    }
}

class UserTagsAttributeOnDisk : public testing::Test {
protected:
    void SetUp() override {
        file = dir.write("clip.mov", "video");
        // Tries a harmless attribute first, so a file system without user attributes skips the
        // test instead of failing it. Either a skip or a fatal failure in SetUp keeps the test
        // body from running.
        if (::setxattr(file.c_str(), "user.veradon.probe", "1", 1, 0) != 0) {
            if (errno == ENOTSUP || errno == EPERM) GTEST_SKIP() << "this file system keeps no user attributes";
            FAIL() << "setxattr: " << std::strerror(errno);
        }
    }
    void setTags(const std::string& bytes) const {
        // A failed assertion here returns from this helper only; the calling test runs on.
        ASSERT_EQ(::setxattr(file.c_str(), tags::kUserTagsAttribute, bytes.data(), bytes.size(), 0), 0);
    }

    test::TempDir dir;
    std::filesystem::path file;
};

TEST_F(UserTagsAttributeOnDisk, ReadsTheAttributeThroughLinks) {
    setTags(kBinaryArray);
    const Entries expected{"Red\n6", "Work", "Urgent\n6"};
    EXPECT_EQ(tags::readUserTagEntries(file), expected);
    std::filesystem::create_symlink(file, dir / "link.mov");
    EXPECT_EQ(tags::readUserTagEntries(dir / "link.mov"), expected);
}

TEST_F(UserTagsAttributeOnDisk, AbsentOrUnreadableAttributesGiveNoEntries) {
    EXPECT_EQ(tags::readUserTagEntries(file), Entries{});
    // A missing file reads like one without tags, while addUserTag throws for it.
    EXPECT_EQ(tags::readUserTagEntries(dir / "missing.mov"), Entries{});
    setTags(kBinaryDictionary);
    EXPECT_EQ(tags::readUserTagEntries(file), Entries{});
    setTags("");
    EXPECT_EQ(tags::readUserTagEntries(file), Entries{});
}

TEST(UserTagsAttribute, EncodedArraysDecodeToTheSameEntries) {
    // Covers a line break, text beyond ASCII and an entry without characters. Apart from the
    // header, the encoded bytes are not fixed by this test: only the round trip is.
    const Entries entries{"Red\n6", "Café ☃", ""};
    const auto bytes = tags::encodeStringArray(entries);
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    EXPECT_EQ(tags::decodeStringArray(bytes), entries);
    EXPECT_EQ(tags::decodeStringArray(tags::encodeStringArray({})), Entries{});
}

TEST_F(UserTagsAttributeOnDisk, AddingATagKeepsTheOtherEntriesAndTheirColours) {
    setTags(kBinaryArray);
    EXPECT_TRUE(tags::addUserTag(file, "Veradon: duplicate"));
    EXPECT_EQ(tags::readUserTagEntries(file), (Entries{"Red\n6", "Work", "Urgent\n6", "Veradon: duplicate"}));
    EXPECT_FALSE(tags::addUserTag(file, "Veradon: duplicate")); // present already: nothing written
    EXPECT_FALSE(tags::addUserTag(file, "Urgent"));             // a coloured tag of that name counts too
    // Three entries from the sample and the one added; the two refused calls left the count at 4.
    EXPECT_EQ(tags::readUserTagEntries(file).size(), 4u);

    const auto fresh = dir.write("other.mov", "video");
    EXPECT_TRUE(tags::addUserTag(fresh, "Work"));
    EXPECT_EQ(tags::readUserTagEntries(fresh), Entries{"Work"});
}

TEST_F(UserTagsAttributeOnDisk, UnreadableTagsAreNeverOverwritten) {
    setTags(kBinaryDictionary);
    EXPECT_THROW(tags::addUserTag(file, "Veradon: duplicate"), std::system_error);
    char buffer[256];
    // getxattr returns the stored length, here 50 bytes, which fits the buffer. The length is
    // compared, not the content.
    EXPECT_EQ(::getxattr(file.c_str(), tags::kUserTagsAttribute, buffer, sizeof buffer),
              static_cast<ssize_t>(kBinaryDictionary.size()));
    EXPECT_THROW(tags::addUserTag(dir / "missing.mov", "Veradon: duplicate"), std::system_error);
}

} // namespace
} // namespace veradon
