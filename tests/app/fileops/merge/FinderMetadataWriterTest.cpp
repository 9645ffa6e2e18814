/*
 * Checks how tags travel from a source file to a target file during a merge, and how the target's
 * former tags are put back. Tags live in two attributes: the user-tags attribute, whose entries
 * may carry a colour number after a line break, and the freedesktop list, which holds bare names
 * separated by commas. mergeFinderTags reads both from each file and updates the target;
 * tagSnapshot has to be taken before it for restoreTagSnapshot to undo the change. Most checks
 * read the raw attributes back, since the exact stored form matters.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "app/fileops/merge/FinderMetadataWriter.hpp"
#include "app/fileops/FolderFixtures.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/UserTagsAttributeValue.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Entries = std::vector<std::string>;
namespace writer = FinderMetadataWriter;

TEST(FinderMetadataWriter, MergesTagsByNameAndColourInBrowserOrder) {
    // A missing optional means that the attribute is absent, which is not the same as an attribute
    // holding an empty list.
    struct Case {
        const char* name;
        std::optional<Entries> source; // nullopt: no attribute at all
        std::optional<Entries> target;
        std::optional<Entries> expected; // nullopt: the target keeps no attribute
        std::optional<std::string> xdg = {}; // the target's freedesktop list after; nullopt: none
    };
    // A tag is identified by name and colour together, so "Project\n2" and "Project\n6" both stay,
    // while the comma list names Project once. In the first row the target has a tag but gets no
    // comma list, because a source without tags causes no write at all. Plain byte order would put
    // "beta" after "Gamma" and "Clip 10" before "Clip 9"; the expected rows show neither.
    const std::vector<Case> cases = {
        {"source without tags leaves a tagged target alone", std::nullopt, Entries{"Keep\n4"}, Entries{"Keep\n4"}},
        {"source without tags writes nothing", Entries{}, std::nullopt, std::nullopt},
        {"two tags onto an untagged target", Entries{"Work", "Urgent\n6"}, std::nullopt, Entries{"Urgent\n6", "Work"},
         "Urgent,Work"},
        {"one tag in the same colour on both", Entries{"Project\n6"}, Entries{"Project\n6"}, Entries{"Project\n6"}, "Project"},
        {"one name in two colours gives both, green first", Entries{"Project\n2"}, Entries{"Project\n6"},
         Entries{"Project\n2", "Project\n6"}, "Project"},
        {"no colour before colours", Entries{"Project", "Project\n2"}, Entries{"Project\n6"},
         Entries{"Project", "Project\n2", "Project\n6"}, "Project"},
        {"numbers sort by value", Entries{"Clip 10", "Clip 9"}, std::nullopt, Entries{"Clip 9", "Clip 10"}, "Clip 9,Clip 10"},
        {"case is ignored between names", Entries{"beta"}, Entries{"Alpha", "Gamma"},
         Entries{"Alpha", "beta", "Gamma"}, "Alpha,beta,Gamma"},
        // The target's entries are written back as stored, even where they carry more than a colour.
        {"target entries keep their stored form", Entries{"New"}, Entries{"Old\n6\nextra"},
         Entries{"New", "Old\n6\nextra"}, "New,Old"},
        // The freedesktop list has no escape for a comma: such a name stays in the other attribute only.
        {"a name with a comma", Entries{"Smith, John", "Work"}, std::nullopt, Entries{"Smith, John", "Work"}, "Work"},
        {"only names with commas: no list", Entries{"Smith, John"}, std::nullopt, Entries{"Smith, John"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto source = dir.write("source.mov", "s");
        const auto target = dir.write("target.mov", "t");
        // An empty source list still goes through setTagEntries; a missing one skips the call.
        if (c.source) test::setTagEntries(source, *c.source);
        if (c.target) test::setTagEntries(target, *c.target);

        writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(target));

        const auto stored = tags::readUserTagsAttribute(target);
        // Stops the case on a mismatch, because the next step dereferences the stored value.
        ASSERT_EQ(stored.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(tags::decodeStringArray(*stored), *c.expected);
        }
        // Compares optionals, so a row without a list demands that the attribute be absent, not
        // merely empty.
        EXPECT_EQ(tags::readUserTagsAttribute(target, tags::kXdgTagsAttribute), c.xdg);
    }
}

TEST(FinderMetadataWriter, MergesTheFreedesktopListsOfBothFiles) {
    struct Case {
        const char* name;
        std::optional<Entries> sourceTags; // the user-tags attribute; nullopt: none
        std::optional<std::string> sourceList;
        std::optional<Entries> targetTags;
        std::optional<std::string> targetList;
        Entries expectedTags;
        std::string expectedList;
    };
    // A name found just in a comma list joins the merge as an entry without colour, as Holiday
    // does. The last row is the exception: Project is in the source's list too, but its coloured
    // entry already covers that name, so no second, colourless Project appears.
    const std::vector<Case> cases = {
        {"names a file manager wrote on the source", std::nullopt, "Holiday", Entries{"Work\n4"}, "Work",
         Entries{"Holiday", "Work\n4"}, "Holiday,Work"},
        {"names a file manager wrote on the target", Entries{"Work"}, std::nullopt, std::nullopt, "Home",
         Entries{"Home", "Work"}, "Home,Work"},
        {"a coloured tag written to both attributes counts once", Entries{"Project\n6"}, "Project", std::nullopt,
         std::nullopt, Entries{"Project\n6"}, "Project"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto source = dir.write("source.mov", "s");
        const auto target = dir.write("target.mov", "t");
        if (c.sourceTags) test::setTagEntries(source, *c.sourceTags);
        // The third argument selects the freedesktop attribute; without it the same function
        // writes the user-tags attribute.
        if (c.sourceList) tags::writeUserTagsAttribute(source, *c.sourceList, tags::kXdgTagsAttribute);
        if (c.targetTags) test::setTagEntries(target, *c.targetTags);
        if (c.targetList) tags::writeUserTagsAttribute(target, *c.targetList, tags::kXdgTagsAttribute);

        writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(target));

        EXPECT_EQ(tags::readUserTagEntries(target), c.expectedTags);
        EXPECT_EQ(tags::readUserTagsAttribute(target, tags::kXdgTagsAttribute), c.expectedList);
    }
}

TEST(FinderMetadataWriter, SnapshotAndRestorePutTheAttributeBackExactly) {
    test::TempDir dir;
    const auto source = dir.write("source.mov", "s");
    const auto tagged = dir.write("tagged.mov", "t");
    const auto untagged = dir.write("untagged.mov", "u");
    test::setTagEntries(source, {"Urgent\n6"});
    test::setTagEntries(tagged, {"Home\n4", "Work"});
    // The leading space and the empty item are deliberate oddities. A restore that parsed the list
    // and wrote it again would tidy them away, so finding them afterwards proves that the text was
    // kept verbatim.
    tags::writeUserTagsAttribute(tagged, " Home,,Work", tags::kXdgTagsAttribute);
    const auto taggedBefore = tags::readUserTagsAttribute(tagged);

    // Both snapshots must be taken before the merges below change the files.
    const auto taggedSnapshot = writer::tagSnapshot(FileURL::fromPath(tagged));
    const auto untaggedSnapshot = writer::tagSnapshot(FileURL::fromPath(untagged));
    // Display names drop the colour, so "Home\n4" becomes Home. The colour survives in the raw
    // metadata, which is what makes an exact restore possible.
    EXPECT_EQ(taggedSnapshot.displayNames, (Entries{"Home", "Work"}));
    EXPECT_EQ(taggedSnapshot.metadata, taggedBefore);
    EXPECT_TRUE(untaggedSnapshot.displayNames.empty());
    EXPECT_FALSE(untaggedSnapshot.metadata.has_value());

    writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(tagged));
    writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(untagged));
    // Makes sure the merges really changed both files; otherwise the restore checks below would
    // pass without a restore.
    ASSERT_NE(tags::readUserTagsAttribute(tagged), taggedBefore);
    ASSERT_TRUE(tags::readUserTagsAttribute(untagged).has_value());

    writer::restoreTagSnapshot(taggedSnapshot, FileURL::fromPath(tagged));
    writer::restoreTagSnapshot(untaggedSnapshot, FileURL::fromPath(untagged));
    EXPECT_EQ(tags::readUserTagsAttribute(tagged), taggedBefore);
    EXPECT_EQ(tags::readUserTagsAttribute(tagged, tags::kXdgTagsAttribute), " Home,,Work");
    // A file that had no tags gets none back: the merged attributes are removed.
    EXPECT_FALSE(tags::readUserTagsAttribute(untagged).has_value());
    EXPECT_FALSE(tags::readUserTagsAttribute(untagged, tags::kXdgTagsAttribute).has_value());

    // A snapshot from a journal that did not record the freedesktop list leaves that list alone.
    writer::TagSnapshot older = untaggedSnapshot;
    // With this flag off, a missing list means "not known" instead of "there was none", so
    // restoring may not delete it.
    older.recordsXdgTags = false;
    // The restore above removed the attributes, so the file is merged once more to have something
    // to undo.
    writer::mergeFinderTags(FileURL::fromPath(source), FileURL::fromPath(untagged));
    writer::restoreTagSnapshot(older, FileURL::fromPath(untagged));
    EXPECT_FALSE(tags::readUserTagsAttribute(untagged).has_value());
    // This is the list the second merge wrote: the source's "Urgent\n6" without its colour.
    EXPECT_EQ(tags::readUserTagsAttribute(untagged, tags::kXdgTagsAttribute), "Urgent");
}

TEST(FinderMetadataWriter, SnapshotJsonLeavesOutMissingMetadata) {
    // The explicit length of 8 keeps the leading zero byte, which would otherwise end the string
    // at once. The literal is split because "b" is a hex digit and would be read as part of the
    // \x01 escape.
    const writer::TagSnapshot withBytes{{"Work"},
                                        std::string("\x00\x01"
                                                    "bplist",
                                                    8),
                                        std::nullopt, true};
    const writer::TagSnapshot withoutBytes{{}, std::nullopt, std::nullopt, true};
    writer::TagSnapshot withList = withoutBytes;
    withList.xdgTags = "Work";
    const Json a = withBytes;
    const Json b = withoutBytes;
    const Json c = withList;
    // Raw bytes cannot go into JSON text as they are, so they are stored as base64: 8 bytes become
    // 12 characters, the last one padding.
    EXPECT_EQ(a.at("metadata"), "AAFicGxpc3Q=");
    EXPECT_FALSE(b.contains("metadata"));
    EXPECT_FALSE(b.contains("xdgTags"));
    EXPECT_EQ(b.at("recordsXdgTags"), true); // recorded: the file had no list
    // The comma list is encoded the same way, although this one is plain text.
    EXPECT_EQ(c.at("xdgTags"), "V29yaw==");
    EXPECT_EQ(a.get<writer::TagSnapshot>(), withBytes);
    EXPECT_EQ(b.get<writer::TagSnapshot>(), withoutBytes);
    EXPECT_EQ(c.get<writer::TagSnapshot>(), withList);
    // A journal written before the list was kept has no key: restoring leaves the list alone.
    const auto older = json::parse(R"({"displayNames": ["Work"]})").get<writer::TagSnapshot>();
    EXPECT_FALSE(older.recordsXdgTags);
    EXPECT_FALSE(older.xdgTags.has_value());
    // The display names are required: a snapshot with metadata alone is refused.
    EXPECT_THROW(json::parse(R"({"metadata": "AA=="})").get<writer::TagSnapshot>(), json::JsonError);
}

// A file without tags gives an empty snapshot, as the untagged file above does. A file that cannot
// be read must raise the system's error instead, or a later restore would take it for untagged.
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
