/*
 * Checks merging, snapshotting and restoring of Finder tags against real files in temporary
 * directories. Tags are planted through the test helper, the writer runs on file URLs, and the
 * stored attribute is then read back through the tags functions, so the results don't rest on the
 * writer's own reading of it. Snapshots are plain values taken before a merge and handed back
 * afterwards; they also have to survive a trip through JSON.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "app/fileops/FinderMetadataWriter.hpp"
#include "app/fileops/FolderFixtures.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Entries = std::vector<std::string>;
namespace writer = FinderMetadataWriter;

// An entry is a name, optionally followed by a newline and a colour number. Two entries count as
// the same tag only when both parts match: "Project\n6" on both sides yields one entry, while
// "Project\n2" merged onto "Project\n6" yields two, ordered by colour.
TEST(FinderMetadataWriter, MergesTagsByNameAndColourInBrowserOrder) {
    struct Case {
        const char* name;
        // With nullopt the setter is skipped for that file, whereas an empty list still goes
        // through it.
        std::optional<Entries> source; // nullopt: no attribute at all
        std::optional<Entries> target;
        std::optional<Entries> expected; // nullopt: the target keeps no attribute
    };
    const std::vector<Case> cases = {
        {"source without tags leaves a tagged target alone", std::nullopt, Entries{"Keep\n4"}, Entries{"Keep\n4"}},
        {"source without tags writes nothing", Entries{}, std::nullopt, std::nullopt},
        {"two tags onto an untagged target", Entries{"Work", "Urgent\n6"}, std::nullopt, Entries{"Urgent\n6", "Work"}},
        {"one tag in the same colour on both", Entries{"Project\n6"}, Entries{"Project\n6"}, Entries{"Project\n6"}},
        {"one name in two colours gives both, green first", Entries{"Project\n2"}, Entries{"Project\n6"},
         Entries{"Project\n2", "Project\n6"}},
        {"no colour before colours", Entries{"Project", "Project\n2"}, Entries{"Project\n6"},
         Entries{"Project", "Project\n2", "Project\n6"}},
        {"numbers sort by value", Entries{"Clip 10", "Clip 9"}, std::nullopt, Entries{"Clip 9", "Clip 10"}},
        {"case is ignored between names", Entries{"beta"}, Entries{"Alpha", "Gamma"},
         Entries{"Alpha", "beta", "Gamma"}},
        // The target's entries are written back as stored, even where they carry more than a colour.
        {"target entries keep their stored form", Entries{"New"}, Entries{"Old\n6\nextra"},
         Entries{"New", "Old\n6\nextra"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps attributes from one case out of the next.
        test::TempDir dir;
        const auto source = dir.write("source.mov", "s");
        const auto target = dir.write("target.mov", "t");
        if (c.source) test::setTagEntries(source, *c.source);
        if (c.target) test::setTagEntries(target, *c.target);

        writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(target));

        const auto stored = tags::readUserTagsAttribute(target);
        // Must stay an ASSERT: it ends the test before the dereference below could touch an empty
        // optional.
        ASSERT_EQ(stored.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(tags::decodeStringArray(*stored), *c.expected);
        }
    }
}

TEST(FinderMetadataWriter, SnapshotAndRestorePutTheAttributeBackExactly) {
    test::TempDir dir;
    const auto source = dir.write("source.mov", "s");
    const auto tagged = dir.write("tagged.mov", "t");
    const auto untagged = dir.write("untagged.mov", "u");
    test::setTagEntries(source, {"Urgent\n6"});
    test::setTagEntries(tagged, {"Home\n4", "Work"});
    // The raw bytes are kept because comparing decoded names would miss a lost colour or a changed
    // encoding.
    const auto taggedBefore = tags::readUserTagsAttribute(tagged);

    // Both snapshots have to be taken before the merges, which overwrite the state they record.
    const auto taggedSnapshot = writer::tagSnapshot(FileURL::fromPath(tagged));
    const auto untaggedSnapshot = writer::tagSnapshot(FileURL::fromPath(untagged));
    EXPECT_EQ(taggedSnapshot.displayNames, (Entries{"Home", "Work"}));
    EXPECT_EQ(taggedSnapshot.metadata, taggedBefore);
    EXPECT_TRUE(untaggedSnapshot.displayNames.empty());
    EXPECT_FALSE(untaggedSnapshot.metadata.has_value());

    writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(tagged));
    writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(untagged));
    // Proves the merges changed both files; otherwise the restore checks below would pass even if
    // restoring did nothing.
    ASSERT_NE(tags::readUserTagsAttribute(tagged), taggedBefore);
    ASSERT_TRUE(tags::readUserTagsAttribute(untagged).has_value());

    writer::restoreTagSnapshot(taggedSnapshot, FileURL::fromPath(tagged));
    writer::restoreTagSnapshot(untaggedSnapshot, FileURL::fromPath(untagged));
    EXPECT_EQ(tags::readUserTagsAttribute(tagged), taggedBefore);
    // A file that had no tags gets none back: the merged attribute is removed.
    EXPECT_FALSE(tags::readUserTagsAttribute(untagged).has_value());
}

// The literal is split after \x01 because a hex escape would otherwise swallow the "b" of
// "bplist". The explicit length 8 is needed since the leading zero byte would end a C string at
// once.
TEST(FinderMetadataWriter, SnapshotJsonLeavesOutMissingMetadata) {
    const writer::TagSnapshot withBytes{{"Work"},
                                        std::string("\x00\x01"
                                                    "bplist",
                                                    8)};
    const writer::TagSnapshot withoutBytes{{}, std::nullopt};
    const Json a = withBytes;
    const Json b = withoutBytes;
    EXPECT_EQ(a.at("metadata"), "AAFicGxpc3Q=");
    EXPECT_FALSE(b.contains("metadata"));
    EXPECT_EQ(a.get<writer::TagSnapshot>(), withBytes);
    EXPECT_EQ(b.get<writer::TagSnapshot>(), withoutBytes);
    // "AA==" is valid base64 for one zero byte, so an object that carries metadata but no display
    // names is refused.
    EXPECT_THROW(json::parse(R"({"metadata": "AA=="})").get<writer::TagSnapshot>(), json::JsonError);
}

// A missing file must throw with the system's error code, unlike an existing file without tags,
// which gives an empty snapshot.
TEST(FinderMetadataWriter, UnreadableAttributeFailsTheSnapshot) {
    test::TempDir dir;
    try {
        writer::tagSnapshot(FileURL::fromPath(dir / "missing.mov"));
        FAIL() << "expected a failure";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

} // namespace
} // namespace veradon
