/*
 * Checks how a merge journal is written, extended step by step, read back, locked and cleaned up
 * on disk. A sample journal with every kind of field filled in is adjusted by a test and handed to
 * a store: save writes it whole, record adds a line for a change of progress, and read must
 * rebuild an equal journal from the first record plus those lines. Other tests give the decoder,
 * the reader and the layout check damaged or altered input and expect a refusal. Tests that touch
 * the disk make their own temporary folder, so they share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/fileops/merge/MergeJournalStore.hpp"
#include "platform/text/CaseMapping.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// The progress fields do not follow operationCount: 0 and 1 are committed and 2 is pending even
// for a journal of one or two operations. Tests that need progress to agree with the operations
// clear or replace these fields first.
MergeJournal sampleJournal(int operationCount) {
    MergeJournal journal;
    journal.id = Uuid::random();
    journal.sourcePath = "/data/Holiday";
    journal.targetPath = "/data/Library";
    // The staging name is built from the id, the quarantine name from the id and the source
    // folder's name. The layout check compares them, so a test that changes sourcePath and still
    // wants a valid journal must rebuild quarantinePath too.
    journal.stagingPath = "/data/" + MergeJournal::stagingFolderName(journal.id);
    journal.quarantinePath = "/data/" + MergeJournal::quarantineFolderName(journal.id, "Holiday");
    journal.phase = JournalPhase::committing;
    for (int i = 0; i < operationCount; ++i) {
        // Kinds alternate by index: operation 0 is a regular file, 1 a directory, 2 a regular file
        // again. Names and the last number differ as well, so a lost or swapped entry breaks the
        // equality checks.
        journal.operations.push_back({"clip " + std::to_string(i) + ".mov",
                                      "clip " + std::to_string(i) + " (Holiday).mov",
                                      i % 2 ? ItemKind::directory : ItemKind::regularFile, i});
    }
    journal.committedOperationIndices = {0, 1};
    journal.pendingOperationIndex = 2;
    // The raw tag data is nine bytes ending in a control character. This entry carries two
    // snapshots, while the pending backup below has one with empty optionals, so present and
    // absent values both go through the round trip.
    journal.tagBackups = {{"a/x.mov", {{"Work"}, std::string("bplist00\x01", 9), "Work", true},
                           FinderMetadataWriter::TagSnapshot{{"Home", "Work"}, std::string("bplist00\x02", 9), "Home,Work", true}}};
    journal.pendingTagBackup = JournalTagBackup{"b.mov", {{}, std::nullopt, std::nullopt, true}, std::nullopt};
    // A copied file with both identities, and a link the merge had not staged yet.
    const ItemIdentity file{ItemKind::regularFile, 2049, 18446744073709551000u, 7, 1700000000, 999999999, 0644,
                            std::string("c2FtcGxl"), std::nullopt};
    ItemIdentity staged = file;
    staged.fileID = 42;
    const ItemIdentity link{ItemKind::symbolicLink, 2049, 43, 3, 1, 0, 0777, std::nullopt, std::string("t\xFF.mov")};
    // The first proof has a staged identity and the second has none; reading must keep that
    // difference.
    journal.itemProofs = {{"clip 0.mov", file, staged}, {"clip 1.mov/link", link, std::nullopt}};
    // The first number is 616 below 2^64. It fits neither a signed 64-bit integer nor a double
    // exactly, so the round trip fails if the JSON code passes it through either.
    journal.stagingFolder = std::pair<std::uint64_t, std::uint64_t>(18446744073709551000u, 77);
    journal.stagingChecked = true;
    return journal;
}

// Directory iteration has no defined order, so the names are sorted before they can be compared
// with a list.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Follows one journal through save, five steps, a phase change and removal. After each write the
// file is read back and must equal the journal in memory.
TEST(MergeJournal, IsWrittenWholeAtPhasesAndGrowsByItsSteps) {
    test::TempDir dir;
    std::uint64_t observed = 0;
    // The callback gets the bytes of each write, not a running total: their sum must equal
    // bytesWritten at the end.
    MergeJournalStore store(dir / "journals" / "nested", [&](std::uint64_t bytes) { observed += bytes; });
    MergeJournal journal = sampleJournal(3);
    // Progress starts empty so that each step below is the first change of its kind and the saved
    // record holds none of it.
    journal.committedOperationIndices.clear();
    journal.pendingOperationIndex.reset();
    journal.tagBackups.clear();
    journal.pendingTagBackup.reset();
    store.save(journal);
    const auto file = store.journalURL(journal.id);
    EXPECT_EQ(file.filename().string(), journal.id.text() + ".json");
    const std::string first = MergeJournalStore::firstRecord(journal);
    EXPECT_EQ(test::readFile(file), first);
    EXPECT_EQ(MergeJournalStore::read(file), journal);

    // The steps build on each other and must run in this order: an operation is announced as
    // pending before it is committed, and the last step dereferences the tag backup set by the one
    // before it.
    const std::vector<std::function<void(MergeJournal&)>> steps = {
        [](MergeJournal& j) { j.pendingOperationIndex = 0; },
        [](MergeJournal& j) {
            j.committedOperationIndices.push_back(0);
            j.pendingOperationIndex.reset();
        },
        [](MergeJournal& j) { j.pendingOperationIndex = 1; },
        [](MergeJournal& j) { j.pendingTagBackup = JournalTagBackup{"a/x.mov", {{"Work"}, std::string("bplist00\x01", 9), std::nullopt, true}, std::nullopt}; },
        [](MergeJournal& j) {
            // The backup is copied into the list before the pending one is reset; the other way
            // round would dereference an empty optional.
            j.tagBackups.push_back(*j.pendingTagBackup);
            j.pendingTagBackup.reset();
        },
    };
    std::size_t size = test::readFile(file).size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i](journal);
        store.record(journal);
        const std::string text = test::readFile(file);
        EXPECT_TRUE(text.starts_with(first)) << "the first record is never rewritten by a step";
        EXPECT_GT(text.size(), size) << "one more line";
        // One newline ends the first record and one ends each step, so after step index 0 there
        // are 2 and after index 4 there are 6.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(i + 2));
        size = text.size();
        EXPECT_EQ(MergeJournalStore::read(file), journal);
    }
    store.record(journal);
    EXPECT_EQ(test::readFile(file).size(), size) << "no step, no line";

    journal.phase = JournalPhase::committed;
    store.record(journal); // a new phase: written whole
    // Equality with the first record alone shows that the earlier step lines are gone from the
    // file, their content now being part of the new record.
    EXPECT_EQ(test::readFile(file), MergeJournalStore::firstRecord(journal));
    EXPECT_EQ(MergeJournalStore::read(file), journal);
    EXPECT_EQ(observed, store.bytesWritten());

    // Another store cannot take a journal that is being written; once it is removed, nothing of it stays.
    MergeJournalStore recovery(store.directory());
    EXPECT_FALSE(recovery.claim(journal.id));
    store.remove(journal);
    // An empty folder means the lock file went together with the journal, which is what lets the
    // other store claim the id next.
    EXPECT_TRUE(std::filesystem::is_empty(store.directory()));
    EXPECT_TRUE(recovery.claim(journal.id));
    recovery.release();
    // Claiming an id that has no journal must not leave a lock file behind after the release.
    EXPECT_TRUE(std::filesystem::is_empty(store.directory()));
}

// Guards the cost of progress: with 4000 operations, writing the journal again for each step would
// make the total grow with the square of the count.
TEST(MergeJournal, StepsCostTheirOwnBytesWhateverTheJournalsSize) {
    test::TempDir dir;
    MergeJournalStore store(dir / "journals");
    MergeJournal journal = sampleJournal(4000);
    journal.committedOperationIndices.clear();
    journal.pendingOperationIndex.reset();
    journal.pendingTagBackup.reset();
    store.save(journal);
    const std::uint64_t whole = store.bytesWritten();
    std::uint64_t largestStep = 0;
    for (int i = 0; i < 4000; ++i) {
        // Each operation is recorded twice, first as pending and then as committed with the
        // pending index cleared, which gives 8000 steps in all.
        for (const bool done : {false, true}) {
            if (done) journal.committedOperationIndices.push_back(i);
            journal.pendingOperationIndex = done ? std::nullopt : std::optional(i);
            const std::uint64_t before = store.bytesWritten();
            store.record(journal);
            largestStep = std::max(largestStep, store.bytesWritten() - before);
        }
    }
    EXPECT_LT(largestStep, 64u) << "a step is a short line, never the journal again";
    // The steps together may add at most 8000 * 64 = 512000 bytes to the first write.
    EXPECT_LT(store.bytesWritten(), whole + 8000 * 64);
    EXPECT_EQ(MergeJournalStore::read(store.journalURL(journal.id)), journal);
}

// The file is one JSON value indented over many lines, with no steps after it. The reader must not
// take its inner newlines for the ends of records, and the percent sign and accented letters in
// the name must come back unchanged.
TEST(MergeJournal, ReadsTheWholeFileJournalsOfEarlierVersions) {
    test::TempDir dir;
    MergeJournal journal = sampleJournal(3);
    journal.operations[0].sourceRelativePath = "100% été.mov";
    const auto file = dir.write(journal.id.text() + ".json", json::dump(Json(journal), 2));
    EXPECT_EQ(MergeJournalStore::read(file), journal);
    EXPECT_EQ(MergeJournalStore::readFirstRecord(file), journal);
}

// An interrupted write can only harm the end of the file, so a bad last line falls back to the
// state before it. A bad line with another after it cannot come from that, and skipping it would
// give a wrong state, so the read throws.
TEST(MergeJournal, ATornLastStepIsLeftOutAndADamagedEarlierOneRefused) {
    test::TempDir dir;
    MergeJournalStore store(dir / "journals");
    MergeJournal journal = sampleJournal(3);
    journal.committedOperationIndices = {0};
    journal.pendingOperationIndex.reset();
    store.save(journal);
    const MergeJournal saved = journal;
    journal.pendingOperationIndex = 1;
    store.record(journal);
    const MergeJournal pending = journal;
    journal.committedOperationIndices.push_back(1);
    journal.pendingOperationIndex.reset();
    store.record(journal);
    const auto file = store.journalURL(journal.id);
    const std::string text = test::readFile(file);
    // The text ends with a newline at size - 1, so the search starts one before it to find the end
    // of the previous line. For "A\nB\nC\n", of size 6, it starts at 4, finds 3 and gives 4, the
    // start of C.
    const auto lastLine = text.rfind('\n', text.size() - 2) + 1;
    const auto secondLine = text.find('\n') + 1;

    struct Case {
        const char* name;
        std::string text;
        std::optional<MergeJournal> expected; // nothing: refused
    };
    // A step counts only once its newline is there: the case that lacks just that byte reads as
    // pending although its JSON is complete. The zeroed case keeps the line's length and newline,
    // so there the content itself has to be rejected. "[1]" is valid JSON but not a step.
    const std::vector<Case> cases = {
        {"whole", text, journal},
        {"last line cut short", text.substr(0, text.size() - 5), pending},
        {"last line without its end", text.substr(0, text.size() - 1), pending},
        {"last line zeroed", text.substr(0, lastLine) + std::string(text.size() - lastLine - 1, '\0') + "\n", pending},
        {"only the first record", text.substr(0, secondLine), saved},
        {"an earlier line damaged", text.substr(0, secondLine) + "{\"pendingOperationIndex\":\n" + text.substr(lastLine),
         std::nullopt},
        {"a step of the wrong kind", text.substr(0, secondLine) + "[1]\n" + text.substr(lastLine), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = dir.write("copy.json", c.text);
        if (c.expected) {
            EXPECT_EQ(MergeJournalStore::read(copy), *c.expected);
        } else {
            EXPECT_THROW(MergeJournalStore::read(copy), json::JsonError);
            EXPECT_EQ(MergeJournalStore::readFirstRecord(copy), saved) << "the first record still names the folders";
        }
    }
}

// File names on Linux are bytes, not text. Invalid UTF-8 is placed both in the saved record and in
// a recorded step, since each has to carry such bytes without replacing them.
TEST(MergeJournal, PathsThatAreNotUtf8AreKeptExactly) {
    test::TempDir dir;
    MergeJournalStore store(dir / "journals");
    MergeJournal journal = sampleJournal(2);
    journal.sourcePath = "/data/Hol\xFFiday";
    journal.quarantinePath = "/data/" + MergeJournal::quarantineFolderName(journal.id, "Hol\xFFiday");
    journal.operations[0].sourceRelativePath = "caf\xE9 100%.mov";
    journal.operations[0].destinationRelativePath = "caf\xE9 100% (Hol\xFFiday).mov";
    journal.tagBackups[0].targetRelativePath = "\xFE.mov";
    EXPECT_TRUE(journal.hasExpectedLayout());
    store.save(journal);
    journal.pendingTagBackup = JournalTagBackup{"\xFD.mov", {{}, std::nullopt, std::nullopt, true}, std::nullopt};
    store.record(journal);
    EXPECT_EQ(MergeJournalStore::read(store.journalURL(journal.id)), journal);
}

// Three ids cover the cases: live is held by a running store and keeps all its files, dead keeps
// its journal but loses its temporary file, and gone has no journal and loses its lock and
// temporary file. A file that does not belong to a journal is left alone.
TEST(MergeJournal, LeftoversOfMergesThatAreOverGoAndThoseOfARunningMergeStay) {
    test::TempDir dir;
    const auto journals = dir / "journals";
    MergeJournalStore running(journals);
    const MergeJournal live = sampleJournal(1);
    running.save(live);
    const Uuid dead = Uuid::random();
    const Uuid gone = Uuid::random();
    dir.write("journals/" + live.id.text() + ".json.tmp-AbC123", "{");
    dir.write("journals/" + dead.text() + ".json", "{}");
    dir.write("journals/" + dead.text() + ".json.tmp-XyZ789", "{");
    dir.write("journals/" + gone.text() + ".lock", "");
    dir.write("journals/" + gone.text() + ".json.tmp-QqQ111", "{");
    dir.write("journals/notes.txt", "kept");

    MergeJournalStore recovery(journals);
    recovery.removeLeftovers();
    std::vector<std::string> expected = {dead.text() + ".json", live.id.text() + ".json",
                                         live.id.text() + ".json.tmp-AbC123", live.id.text() + ".lock", "notes.txt"};
    // The ids are random, so the order of the expected names is known only after sorting.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(journals), expected);
}

// Each key is erased from its own copy of a complete journal, so a failure points to that key
// alone.
TEST(MergeJournal, DecodingRequiresEveryKeyButThePendingOnes) {
    const Json full = sampleJournal(2);
    for (const char* key : {"id", "sourcePath", "targetPath", "stagingPath", "quarantinePath", "phase", "operations",
                            "committedOperationIndices", "tagBackups"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(missing.get<MergeJournal>(), json::JsonError) << key;
    }
    // Journals of earlier versions carry no proofs: they read as proving nothing.
    for (const char* key : {"pendingOperationIndex", "pendingTagBackup", "itemProofs", "stagingFolder", "stagingChecked"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_NO_THROW(missing.get<MergeJournal>()) << key;
    }
    Json unchecked = full;
    unchecked.erase("stagingChecked");
    EXPECT_FALSE(unchecked.get<MergeJournal>().stagingChecked);
    Json noProofs = full;
    noProofs.erase("itemProofs");
    EXPECT_TRUE(noProofs.get<MergeJournal>().itemProofs.empty());
    // A proof may be absent as a whole, but one that is present must name its item and hold the
    // source identity.
    for (const char* key : {"sourceRelativePath", "source"}) {
        Json missing = full;
        missing["itemProofs"][0].erase(key);
        EXPECT_THROW(missing.get<MergeJournal>(), json::JsonError) << key;
    }
    Json badPhase = full;
    badPhase["phase"] = "finished";
    EXPECT_THROW(badPhase.get<MergeJournal>(), json::JsonError);
    // The id is read without regard to letter case, so both spellings must give the same Uuid.
    Json lowerId = full;
    lowerId["id"] = text::asciiLowercased(full["id"].get<std::string>());
    EXPECT_EQ(lowerId.get<MergeJournal>().id, full.get<MergeJournal>().id);
}

// Every case spoils one path of a valid journal. The sample needs two operations and a pending tag
// backup here, because the changes index and dereference them.
TEST(MergeJournal, LayoutCheckAcceptsOnlyWhatAMergeWrites) {
    const MergeJournal good = sampleJournal(2);
    EXPECT_TRUE(good.hasExpectedLayout());
    struct Case {
        const char* name;
        std::function<void(MergeJournal&)> change;
    };
    // The check goes by the text of a path, not by where it leads: "/data/x/../Holiday" is refused
    // although it resolves to the accepted "/data/Holiday".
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
        {"item proof escaping", [](MergeJournal& j) { j.itemProofs[1].sourceRelativePath = "clip 1.mov/../../x"; }},
    };
    for (const auto& c : cases) {
        MergeJournal journal = good;
        c.change(journal);
        EXPECT_FALSE(journal.hasExpectedLayout()) << c.name;
    }
}

} // namespace
} // namespace veradon
