/*
 * Checks how tags are read from a file's extended attributes, using real files in a temporary
 * directory. Each test writes raw attribute bytes with setxattr and then reads them through
 * FinderMetadataReader, which combines a property list of tags with a comma-separated list of
 * names. The fixture first tries a harmless attribute, because the tests can't run on a file
 * system that refuses them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

#include "core/model/tags/FinderMetadataReader.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// A binary property list (made with Python's plistlib) of the entries
// ["Work", "Red\n6", "Work\n0", "Rosso", "Urgent\n6", "   \n2", "", "Work", "Urgent\n2", "Red"].
const std::string kStoredTags(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xaa\x01\x02\x03\x04\x05\x06\x07\x01\x08\x09\x54\x57\x6f\x72\x6b\x55\x52\x65\x64"
    "\x0a\x36\x56\x57\x6f\x72\x6b\x0a\x30\x55\x52\x6f\x73\x73\x6f\x58\x55\x72\x67\x65\x6e\x74\x0a\x36\x55\x20\x20\x20"
    "\x0a\x32\x50\x58\x55\x72\x67\x65\x6e\x74\x0a\x32\x53\x52\x65\x64\x08\x13\x18\x1e\x25\x2b\x34\x3a\x3b\x44\x00\x00"
    "\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x48",
    114);

// Linux lets ordinary programs set extended attributes in the "user." namespace, so the name macOS
// uses for tags carries that prefix here.
const char* kAttribute = "user.com.apple.metadata:_kMDItemUserTags";

class FinderMetadataReaderTest : public testing::Test {
protected:
    // Skipping or failing in SetUp keeps the test body from running. ENOTSUP and EPERM mean that
    // attributes can't be kept here, so the test is skipped; another error is a real failure.
    void SetUp() override {
        file = FileURL::fromPath(dir.write("clip.mov", "video"));
        if (::setxattr(file.path().c_str(), "user.veradon.probe", "1", 1, 0) != 0) {
            if (errno == ENOTSUP || errno == EPERM) GTEST_SKIP() << "this file system keeps no user attributes";
            FAIL() << "setxattr: " << std::strerror(errno);
        }
    }
    void setAttribute(const std::string& bytes) const {
        // The size is passed explicitly because a binary property list contains zero bytes. A
        // failed ASSERT returns from this helper alone, so the calling test would carry on,
        // already marked as failed.
        ASSERT_EQ(::setxattr(file.path().c_str(), kAttribute, bytes.data(), bytes.size(), 0), 0);
    }

    test::TempDir dir;
    FileURL file;
};

TEST_F(FinderMetadataReaderTest, ReadsTagsFromTheBinaryPropertyListOnceEach) {
    // Of the ten stored entries, the blank one and the empty one are dropped, which leaves 8.
    // Removing repeats then leaves 5: "Work\n0" and the later "Work" equal the first, and "Red"
    // equals "Red\n6". "Urgent" stays twice because its colours differ.
    setAttribute(kStoredTags);
    const std::vector<FinderTag> expected = {
        {"Work", std::nullopt},
        {"Red", FinderTagColor::red},
        {"Rosso", FinderTagColor::red},
        {"Urgent", FinderTagColor::red},
        {"Urgent", FinderTagColor::green},
    };
    EXPECT_EQ(FinderMetadataReader::tags(file), expected);
    // The attribute alone keeps repeated tags; only empty names are dropped.
    EXPECT_EQ(FinderMetadataReader::extendedAttributeTags(file).size(), 8u);
}

TEST_F(FinderMetadataReaderTest, FilesWithoutReadableTagsHaveNone) {
    // No attribute, no file and a property list of the wrong shape all give an empty result
    // instead of an error. The last one is valid XML, but holds a dictionary where an array of
    // texts is expected.
    EXPECT_TRUE(FinderMetadataReader::tags(file).empty());
    EXPECT_TRUE(FinderMetadataReader::tags(FileURL::fromPath(dir / "missing.mov")).empty());
    setAttribute("<plist version=\"1.0\"><dict><key>a</key><string>Red</string></dict></plist>");
    EXPECT_TRUE(FinderMetadataReader::tags(file).empty());
}

TEST_F(FinderMetadataReaderTest, MergesTheFreedesktopNamesWithTheAttribute) {
    struct Case {
        const char* name;
        std::optional<std::string> attribute; // the user-tags attribute's bytes; nullopt: none
        std::string xdg;                      // the freedesktop list; empty: none
        std::vector<FinderTag> expected;
    };
    const auto plist = [](std::vector<std::string> entries) { return tags::encodeStringArray(entries); };
    // Between the two sources, the name alone decides what is a repeat: "Project" has no colour in
    // the freedesktop list, yet it adds no second tag beside the red one. In "A,,A, ,B," the empty
    // and blank pieces are dropped and the second A is a repeat, which leaves A and B.
    const std::vector<Case> cases = {
        {"the freedesktop list alone", std::nullopt, "Work,Veradon: duplicate",
         {{"Work", std::nullopt}, {"Veradon: duplicate", std::nullopt}}},
        {"a name in both is listed once, with the attribute's colour, first",
         plist({"Project\n6"}), "Home,Project", {{"Project", FinderTagColor::red}, {"Home", std::nullopt}}},
        {"repeated, empty and blank items add nothing", std::nullopt, "A,,A, ,B,", {{"A", std::nullopt}, {"B", std::nullopt}}},
        {"a colour word parses as that colour", std::nullopt, "Green", {{"Green", FinderTagColor::green}}},
        {"an attribute that is no list of texts leaves the names",
         std::string("<plist version=\"1.0\"><dict><key>a</key><string>Red</string></dict></plist>"), "Work",
         {{"Work", std::nullopt}}},
        {"UTF-8 names pass unchanged", std::nullopt, "Caf\xc3\xa9 \xe2\x98\x83", {{"Caf\xc3\xa9 \xe2\x98\x83", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, so attributes from an earlier case can't carry over. The
        // case name becomes part of the path and must not contain a slash.
        file = FileURL::fromPath(dir.write(std::string(c.name) + ".mov", "video"));
        if (c.attribute) setAttribute(*c.attribute);
        if (!c.xdg.empty()) {
            ASSERT_EQ(::setxattr(file.path().c_str(), tags::kXdgTagsAttribute, c.xdg.data(), c.xdg.size(), 0), 0);
        }
        EXPECT_EQ(FinderMetadataReader::tags(file), c.expected);
    }
}

} // namespace
} // namespace veradon
