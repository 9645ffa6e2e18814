/*
 * Checks on real files that adding the duplicate tag updates two extended attributes without
 * losing what they held. A probe file first shows whether the file system accepts user attributes
 * at all, and the test is skipped where it does not. Each table row then seeds a file of its own,
 * calls the writer once and reads both attributes back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <system_error>
#include <vector>

#include "core/model/tags/DuplicateTag.hpp"
#include "monitor/indexing/DuplicateTagWriter.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/UserTagsAttributeValue.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Entries = std::vector<std::string>;

// The duplicate tag lands in both tag attributes, each keeping what it held.
TEST(DuplicateTagWriter, TagsBothAttributesKeepingTheirOtherTags) {
    test::TempDir dir;
    const auto probe = dir.write("probe.mov", "video");
    if (::setxattr(probe.c_str(), "user.veradon.probe", "1", 1, 0) != 0) {
        // Only these two errors mean a missing capability; any other errno fails the test, so a
        // real fault is not hidden as a skip.
        if (errno == ENOTSUP || errno == EPERM) GTEST_SKIP() << "this file system keeps no user attributes";
        FAIL() << "setxattr: " << std::strerror(errno);
    }
    const std::string tag = DuplicateTag::localizedName();
    ASSERT_EQ(tag, "Veradon: duplicate");
    const std::string notAList = "<plist version=\"1.0\"><dict/></plist>";
    struct Case {
        const char* name;
        std::optional<std::string> userTags; // the user-tags attribute before (raw); nullopt: none
        std::optional<std::string> xdg;      // the freedesktop list before; nullopt: none
        std::optional<Entries> userAfter;    // decoded entries after; nullopt: left as it was
        std::string xdgAfter;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"an untagged file", std::nullopt, std::nullopt, Entries{tag}, tag, false},
        {"coloured tags and a file manager's names", tags::encodeStringArray({"Red\n6", "Work"}), "Work,Holiday",
         Entries{"Red\n6", "Work", tag}, "Work,Holiday," + tag, false},
        {"tagged by an agent that wrote one attribute only", tags::encodeStringArray({tag}), std::nullopt, Entries{tag},
         tag, false},
        {"tagged in both already", tags::encodeStringArray({tag}), "Work," + tag, Entries{tag}, "Work," + tag, false},
        // A user-tags value that is no list is never overwritten; the freedesktop list still gets the tag.
        {"an unreadable user-tags value", notAList, "Work", std::nullopt, "Work," + tag, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, so names must be unique and hold no slash, or one
        // case would inherit another's attributes.
        const auto path = dir.write(std::string(c.name) + ".mov", "video");
        if (c.userTags) tags::writeUserTagsAttribute(path, *c.userTags);
        if (c.xdg) tags::writeUserTagsAttribute(path, *c.xdg, tags::kXdgTagsAttribute);
        const auto url = FileURL::fromPath(path);
        if (c.fails) {
            EXPECT_THROW(DuplicateTagWriter::addLocalizedDuplicateTag(url), std::system_error);
        } else {
            EXPECT_NO_THROW(DuplicateTagWriter::addLocalizedDuplicateTag(url));
        }
        if (c.userAfter) {
            EXPECT_EQ(tags::readUserTagEntries(path), *c.userAfter);
        } else {
            // Compared raw, since this value does not decode as a list: the bytes must equal those
            // seeded.
            EXPECT_EQ(tags::readUserTagsAttribute(path), c.userTags);
        }
        // Checked for the throwing case too: "Work" must read "Work,Veradon: duplicate"
        // afterwards, so the error may not keep the second attribute from being written.
        EXPECT_EQ(tags::readUserTagsAttribute(path, tags::kXdgTagsAttribute), c.xdgAfter);
    }
}

} // namespace
} // namespace veradon
