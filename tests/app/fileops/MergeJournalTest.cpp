/*
 * Pins down how a merge journal is written, decoded and checked before it is relied on.
 * sampleJournal builds one filled-in journal, and the tests below save it through a
 * MergeJournalStore, strip or alter keys of its JSON, or bend one path at a time and ask
 * hasExpectedLayout. Journals are compared by value, so a field lost between saving and reading
 * shows up as a difference. Nothing here runs a merge: the paths under /data are plain text to the
 * code being tested.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "app/fileops/MergeJournalStore.hpp"
#include "platform/text/CaseMapping.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// The committed indices 0 and 1 and the pending index 2 do not follow operationCount. With a count
// of 2 the pending index lies just past the list, and the layout check still accepts the journal.
MergeJournal sampleJournal(int operationCount) {
    MergeJournal journal;
    journal.id = Uuid::random();
    journal.sourcePath = "/data/Holiday";
    journal.targetPath = "/data/Library";
    // Both folder names are derived from the id, so the id has to be set before these lines. The
    // layout test depends on this match.
    journal.stagingPath = "/data/" + MergeJournal::stagingFolderName(journal.id);
    journal.quarantinePath = "/data/" + MergeJournal::quarantineFolderName(journal.id, "Holiday");
    journal.phase = JournalPhase::committing;
    for (int i = 0; i < operationCount; ++i) {
        journal.operations.push_back({"clip " + std::to_string(i) + ".mov",
                                      "clip " + std::to_string(i) + " (Holiday).mov",
                                      i % 2 ? ItemKind::directory : ItemKind::regularFile, i});
    }
    journal.committedOperationIndices = {0, 1};
    journal.pendingOperationIndex = 2;
    journal.tagBackups = {{"a/x.mov", {{"Work"}, std::string("bplist00\x01", 9), "Work", true}}};
    journal.pendingTagBackup = JournalTagBackup{"b.mov", {{}, std::nullopt, std::nullopt, true}};
    return journal;
}

TEST(MergeJournal, SavesPrettySortedJsonAndReadsItBack) {
    test::TempDir dir;
    // Neither folder level is created by the test, so the store has to make the whole path itself.
    MergeJournalStore store(dir / "journals" / "nested");
    for (int count : {0, 3}) {
        SCOPED_TRACE(count);
        MergeJournal journal = sampleJournal(count);
        // The round with no operations also drops both pending values, which covers a journal
        // without those keys. The round with three operations keeps them.
        if (count == 0) {
            journal.pendingOperationIndex.reset();
            journal.pendingTagBackup.reset();
        }
        store.save(journal);
        const auto file = store.journalURL(journal.id);
        EXPECT_EQ(file.filename().string(), journal.id.text() + ".json");
        EXPECT_EQ(MergeJournalStore::read(file), journal);
        // The text is the encoder's own pretty form with sorted keys; absent values are left out.
        std::ifstream in(file);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, json::dump(Json(journal), 2));
        EXPECT_EQ(text.find("null"), std::string::npos);
        EXPECT_NE(text.find("\"id\": \"" + journal.id.text() + "\""), std::string::npos);
        // Saving again after a change rewrites the cached operation list's neighbours correctly.
        journal.committedOperationIndices.push_back(7);
        journal.phase = JournalPhase::committed;
        // The id is unchanged, so this second save must replace the same file. Index 7 matches no
        // operation, yet it has to come back as written.
        store.save(journal);
        EXPECT_EQ(MergeJournalStore::read(file), journal);
        store.remove(journal);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Nothing but the journals themselves is left in the folder (no temporary files).
    EXPECT_TRUE(std::filesystem::is_empty(store.directory()));
}

TEST(MergeJournal, DecodingRequiresEveryKeyButThePendingOnes) {
    const Json full = sampleJournal(2);
    for (const char* key : {"id", "sourcePath", "targetPath", "stagingPath", "quarantinePath", "phase", "operations",
                            "committedOperationIndices", "tagBackups"}) {
        // Starts again from the full JSON for each key, so a throw can be put down to that one
        // missing key.
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(missing.get<MergeJournal>(), json::JsonError) << key;
    }
    for (const char* key : {"pendingOperationIndex", "pendingTagBackup"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_NO_THROW(missing.get<MergeJournal>()) << key;
    }
    Json badPhase = full;
    badPhase["phase"] = "finished";
    EXPECT_THROW(badPhase.get<MergeJournal>(), json::JsonError);
    Json lowerId = full;
    // Letter case in an id must not matter: the lowered text has to decode to an equal Uuid.
    lowerId["id"] = text::asciiLowercased(full["id"].get<std::string>());
    EXPECT_EQ(lowerId.get<MergeJournal>().id, full.get<MergeJournal>().id);
}

TEST(MergeJournal, LayoutCheckAcceptsOnlyWhatAMergeWrites) {
    const MergeJournal good = sampleJournal(2);
    EXPECT_TRUE(good.hasExpectedLayout());
    struct Case {
        const char* name;
        std::function<void(MergeJournal&)> change;
    };
    // Each row breaks one rule of a journal that passes. "/data/x/../Holiday" would lead to the
    // valid source folder, yet it is refused because the path itself contains "..".
    const std::vector<Case> cases = {
        {"staging in another folder",
         [](MergeJournal& j) { j.stagingPath = "/tmp/" + MergeJournal::stagingFolderName(j.id); }},
        {"staging named after another id",
         [](MergeJournal& j) { j.stagingPath = "/data/" + MergeJournal::stagingFolderName(Uuid::random()); }},
        {"quarantine of another folder",
         [](MergeJournal& j) { j.quarantinePath = "/data/" + MergeJournal::quarantineFolderName(j.id, "Other"); }},
        {"relative source", [](MergeJournal& j) { j.sourcePath = "data/Holiday"; }},
        {"source with ..", [](MergeJournal& j) { j.sourcePath = "/data/x/../Holiday"; }},
        {"root target", [](MergeJournal& j) { j.targetPath = "/"; }},
        {"operation escaping", [](MergeJournal& j) { j.operations[1].destinationRelativePath = "../../etc"; }},
        {"absolute operation", [](MergeJournal& j) { j.operations[0].sourceRelativePath = "/etc/passwd"; }},
        {"tag backup escaping", [](MergeJournal& j) { j.tagBackups[0].targetRelativePath = "../x"; }},
        {"pending tag backup escaping", [](MergeJournal& j) { j.pendingTagBackup->targetRelativePath = ".."; }},
    };
    for (const auto& c : cases) {
        MergeJournal journal = good;
        c.change(journal);
        EXPECT_FALSE(journal.hasExpectedLayout()) << c.name;
    }
}

} // namespace
} // namespace veradon
