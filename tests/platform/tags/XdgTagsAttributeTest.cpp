/*
 * Checks the comma-separated tag list, first as plain text conversion and then as an attribute on
 * a real file. Decoding tidies what it reads, and encoding leaves out names that the format cannot
 * carry. Adding a name does not go through that pair: it extends the stored text, so what other
 * programs wrote keeps its form. The fixture therefore compares the raw attribute text and not the
 * decoded names.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "platform/tags/UserTagsAttributeValue.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Names = std::vector<std::string>;

TEST(XdgTagsAttribute, DecodesCommaSeparatedNames) {
    struct Case {
        const char* name;
        std::string bytes;
        Names names;
    };
    // Empty items vanish and a repeated name keeps its first place, so "B,A,B" gives B then A. The
    // sample with the closing NUL passes its length, 10, because a string made from the bare
    // literal would end before the NUL.
    const std::vector<Case> cases = {
        {"one name", "Work", Names{"Work"}},
        {"several in stored order", "Work,Holiday,Veradon: duplicate", Names{"Work", "Holiday", "Veradon: duplicate"}},
        {"empty items and a trailing comma", ",Work,,Home,", Names{"Work", "Home"}},
        {"repeated names once, the first kept", "B,A,B", Names{"B", "A"}},
        {"spaces belong to the name", " Work , Home", Names{" Work ", " Home"}},
        {"a closing NUL as some writers store it", std::string("Work,Home\0", 10), Names{"Work", "Home"}},
        {"UTF-8 passes unchanged", "Caf\xc3\xa9 \xe2\x98\x83", Names{"Caf\xc3\xa9 \xe2\x98\x83"}},
        {"nothing", "", Names{}},
    };
    for (const auto& c : cases) EXPECT_EQ(tags::decodeXdgTags(c.bytes), c.names) << c.name;
}

TEST(XdgTagsAttribute, EncodesOnlyNamesTheListCanHold) {
    struct Case {
        const char* name;
        Names names;
        std::string text;
    };
    // Names are dropped one by one, not the whole list: "Smith, John" goes while Work and Home
    // stay. Written out, it would be read back as two names.
    const std::vector<Case> cases = {
        {"names joined in order", Names{"Work", "Holiday"}, "Work,Holiday"},
        {"a name with a comma has no escape: left out", Names{"Work", "Smith, John", "Home"}, "Work,Home"},
        {"empty and repeated names left out", Names{"", "A", "A"}, "A"},
        {"nothing to write", Names{"a,b"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tags::encodeXdgTags(c.names), c.text) << c.name;
}

class XdgTagsOnDisk : public testing::Test {
protected:
    void SetUp() override {
        file = dir.write("clip.mov", "video");
        if (::setxattr(file.c_str(), "user.veradon.probe", "1", 1, 0) != 0) {
            if (errno == ENOTSUP || errno == EPERM) GTEST_SKIP() << "this file system keeps no user attributes";
            FAIL() << "setxattr: " << std::strerror(errno);
        }
    }
    // Gives the text as stored, with separators and any NUL, and nullopt when the attribute is
    // absent.
    std::optional<std::string> stored(const std::filesystem::path& path) const {
        return tags::readUserTagsAttribute(path, tags::kXdgTagsAttribute);
    }

    test::TempDir dir;
    std::filesystem::path file;
};

TEST_F(XdgTagsOnDisk, AddingANameAppendsItToTheStoredText) {
    struct Case {
        const char* name;
        std::optional<std::string> before; // nullopt: no attribute
        std::string added;
        bool written;
        std::optional<std::string> after;
    };
    // The stored " Work ,,Home" shows why the text is extended: decoding and encoding it again
    // would give " Work ,Home,New" and lose the empty item. A refused name leaves the text as it
    // was and returns false.
    const std::vector<Case> cases = {
        {"a file without the list", std::nullopt, "Veradon: duplicate", true, "Veradon: duplicate"},
        {"after a file manager's names", "Work,Holiday", "Veradon: duplicate", true, "Work,Holiday,Veradon: duplicate"},
        {"a trailing comma is not doubled", "Work,", "New", true, "Work,New"},
        {"a closing NUL is dropped", std::string("Work\0", 5), "New", true, "Work,New"},
        {"the other names keep their stored form", " Work ,,Home", "New", true, " Work ,,Home,New"},
        {"a listed name is not added again", "Work,Veradon: duplicate", "Veradon: duplicate", false,
         "Work,Veradon: duplicate"},
        {"a name with a comma cannot be listed", "Work", "Smith, John", false, "Work"},
        {"an empty list", "", "New", true, "New"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a file of its own, so no attribute carries over. The case name becomes the
        // file name and must not hold a slash.
        const auto path = dir.write(std::string(c.name) + ".mov", "video");
        // Only nullopt leaves the file without the attribute; a case with an empty text still
        // writes one.
        if (c.before) tags::writeUserTagsAttribute(path, *c.before, tags::kXdgTagsAttribute);
        EXPECT_EQ(tags::addXdgTag(path, c.added), c.written);
        EXPECT_EQ(stored(path), c.after);
    }
}

TEST_F(XdgTagsOnDisk, ReadsThroughLinksAndGivesNothingForAbsentLists) {
    EXPECT_EQ(tags::readXdgTags(file), Names{});
    EXPECT_EQ(tags::readXdgTags(dir / "missing.mov"), Names{});
    ASSERT_TRUE(tags::addXdgTag(file, "Work"));
    std::filesystem::create_symlink(file, dir / "link.mov");
    EXPECT_EQ(tags::readXdgTags(dir / "link.mov"), Names{"Work"});
    // The other tags attribute is a separate one.
    EXPECT_FALSE(tags::readUserTagsAttribute(file).has_value());
}

TEST_F(XdgTagsOnDisk, AMissingFileFailsTheWrite) {
    // Reading this path gives an empty list, but a write that cannot be stored must reach the
    // caller.
    EXPECT_THROW(tags::addXdgTag(dir / "missing.mov", "Work"), std::system_error);
}

} // namespace
} // namespace veradon
