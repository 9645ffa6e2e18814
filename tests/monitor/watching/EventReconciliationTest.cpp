// The reconciliation commit and the root cursors on a temporary library.

#include <gtest/gtest.h>

#include <limits>

#include "monitor/MonitorTestSupport.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/paths/Bookmark.hpp"

using namespace veradon;

namespace {

// Commits reconciliation requests to FingerprintStore against real files in a temporary library,
// then reads back the three tables involved: fingerprints, incoming_queue and library_roots. Most
// tests write files and save their rows, alter the disk, commit a request built by change(), and
// compare the rows, the queue and the root's event cursor. The commit's return value counts the
// videos it puts in the queue, including ones that already have a queue row. Tests that need a
// cursor, a volume, a new root path or unread paths set those fields on the request before
// committing it.
class EventReconciliation : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    // Members initialise in declaration order, so library must stay above the reference and the
    // root that are taken from it.
    FingerprintStore& store = library.db();
    LibraryRoot root = library.addRoot("Lib");
    // A fixed clock makes times exact: a row marked missing by a commit stores 1800000000.0, and
    // the pruning test counts its thirty days back from here.
    const Date now = Date::fromSecondsSince1970(1'800'000'000);

    // Builds a request for the fixture's root. The videos are what a walk found; the covered paths
    // are the folders it looked through, so a row below one of them whose file is not listed may
    // be marked missing. With no covered paths, absence from the list proves nothing.
    FingerprintStore::EventReconciliation change(std::vector<FileURL> videos, std::vector<std::string> covered = {}) {
        FingerprintStore::EventReconciliation c;
        c.videoURLs = std::move(videos);
        c.rootID = root.id;
        c.detectedAt = now;
        c.coveredPaths = std::move(covered);
        return c;
    }
    std::string path(const std::string& relative) const { return (library.folder() / relative).string(); }
    // The column text is pasted into the SELECT, so an expression works too: COUNT(*) gives "0"
    // when no row has the path. Values are compared as text.
    std::string fingerprint(const std::string& relative, const std::string& column) {
        return library.value("SELECT " + column + " FROM fingerprints WHERE path='" + path(relative) + "';");
    }
    std::vector<std::string> queued() { return library.rows("SELECT path FROM incoming_queue ORDER BY path;"); }
    // Reads the stored column directly, so a cursor that was never set shows as "NULL" and the
    // sign of the stored number is visible.
    std::string cursor() { return library.value("SELECT last_event_id FROM library_roots WHERE id='" + root.id + "';"); }
};

} // namespace

TEST_F(EventReconciliation, MovedUnchangedFileFollowsWithItsRequestAndIsNotQueued) {
    const auto asset = library.saveRow(library.writeFile("Lib/a.mp4", 10), 5);
    // The request belongs to the asset at its old path; the commit has to carry it over to the new
    // one.
    store.requestIndexEnrichment(asset, 2);
    std::filesystem::create_directories(library.folder() / "Lib/Sub");
    // A rename keeps the inode, size and modification time, which is what lets the store recognise
    // the file under its new name.
    std::filesystem::rename(path("Lib/a.mp4"), path("Lib/Sub/a.mp4"));
    // The row is saved while the file exists and the file is removed afterwards, leaving a row
    // with nothing on disk behind it.
    library.writeFile("Lib/Sub/stale.mp4", 3);
    library.saveRow(FileURL(path("Lib/Sub/stale.mp4")), 1);
    std::filesystem::remove(path("Lib/Sub/stale.mp4"));

    // Zero, because a followed move is no arrival. Only a.mp4 is listed while all of Lib is
    // covered, so the stale row is judged in the same commit.
    EXPECT_EQ(store.commitIncomingEventReconciliation(change({FileURL(path("Lib/Sub/a.mp4"))}, {path("Lib")})), 0);
    EXPECT_EQ(fingerprint("Lib/Sub/a.mp4", "is_missing"), "0");
    EXPECT_NE(fingerprint("Lib/Sub/a.mp4", "id"), asset.id); // the asset id follows the path
    // The row was moved, not copied: nothing remains at the old path.
    EXPECT_EQ(fingerprint("Lib/a.mp4", "COUNT(*)"), "0");
    EXPECT_EQ(store.indexEnrichmentStages(FileURL(path("Lib/Sub/a.mp4"))), 2);
    EXPECT_EQ(store.indexEnrichmentStages(asset.url), 0);
    EXPECT_EQ(fingerprint("Lib/Sub/stale.mp4", "is_missing"), "1"); // vanished under the covered folder
    EXPECT_TRUE(queued().empty());
}

TEST_F(EventReconciliation, MovedChangedReplacedAndNewFilesAreQueued) {
    const auto moved = library.saveRow(library.writeFile("Lib/m.mp4", 10), 5);
    std::filesystem::rename(path("Lib/m.mp4"), path("Lib/m2.mp4"));
    // A rename alone would be followed silently, as in the test before. The altered modification
    // time makes this a moved file whose content counts as changed, so it must be queued.
    test::MonitorLibrary::setModified(path("Lib/m2.mp4"), 1.7e9 + 0.002);
    library.saveRow(library.writeFile("Lib/r.mp4", 10), 5);
    const auto fresh = library.writeFile("Lib/new.mp4", 4);
    library.saveRow(library.writeFile("Lib/missing-before.mp4", 2), 1);
    // Another file takes the path (written beside it first, so it cannot reuse the old inode).
    library.writeFile("Lib/r.tmp", 10);
    // The rename puts a different inode at r.mp4 with the same size of 10 bytes, so comparing path
    // and size alone would miss the replacement.
    std::filesystem::rename(path("Lib/r.tmp"), path("Lib/r.mp4"));
    const FileURL replaced(path("Lib/r.mp4"));
    // This time is ten seconds before the fixture's clock, so a commit that wrote the mark again
    // would show as 1800000000.0 in the check below.
    library.raw().execute("UPDATE fingerprints SET is_missing=1, missing_since=1799999990 WHERE path='" +
                          path("Lib/missing-before.mp4") + "';");

    const auto videos = {FileURL(path("Lib/m2.mp4")), replaced, fresh, fresh};
    // Four entries give three: m2.mp4, r.mp4 and new.mp4, since the repeated new.mp4 counts once.
    EXPECT_EQ(store.commitIncomingEventReconciliation(change(videos, {path("Lib")})), 3);
    EXPECT_EQ(queued(), (std::vector<std::string>{path("Lib/m2.mp4"), path("Lib/new.mp4"), path("Lib/r.mp4")}));
    // The old row follows the file to its new path even though the content changed, but it is
    // marked missing there as of the commit's time.
    EXPECT_EQ(fingerprint("Lib/m2.mp4", "is_missing"), "1");
    EXPECT_EQ(fingerprint("Lib/m2.mp4", "id"), moved.id); // a changed file keeps its old id
    EXPECT_EQ(fingerprint("Lib/m2.mp4", "missing_since"), "1800000000.0");
    EXPECT_EQ(fingerprint("Lib/r.mp4", "is_missing"), "1");
    EXPECT_EQ(fingerprint("Lib/missing-before.mp4", "missing_since"), "1799999990.0"); // first time kept
    EXPECT_EQ(library.value("SELECT root_id FROM incoming_queue LIMIT 1;"), root.id);
}

// Files belong to the innermost root that contains them, even when the request names the outer
// root and covers its whole folder.
TEST_F(EventReconciliation, NestedAndExcludedRoots) {
    const auto nested = library.addRoot("Lib/Nested");
    const auto excluded = library.addRoot("Lib/Skip", true, LibraryMonitoringChoice::excluded);
    const auto inNested = library.writeFile("Lib/Nested/n.mp4", 4);
    const auto inExcluded = library.writeFile("Lib/Skip/s.mp4", 4);
    library.saveRow(library.writeFile("Lib/Nested/old.mp4", 2), 1);
    std::filesystem::remove(path("Lib/Nested/old.mp4"));

    // Of the two videos only n.mp4 is queued, and under the nested root's id; s.mp4 is dropped
    // because its own root is excluded.
    EXPECT_EQ(store.commitIncomingEventReconciliation(change({inNested, inExcluded}, {path("Lib")})), 1);
    EXPECT_EQ(library.rows("SELECT path, root_id FROM incoming_queue;"),
              std::vector<std::string>{inNested.path() + "|" + nested.id});
    // Rows of a nested root are not this root's to mark.
    EXPECT_EQ(fingerprint("Lib/Nested/old.mp4", "is_missing"), "0");
    (void)excluded;
}

TEST_F(EventReconciliation, FailureRollsEverythingBack) {
    library.saveRow(library.writeFile("Lib/gone.mp4", 2), 1);
    std::filesystem::remove(path("Lib/gone.mp4"));
    const auto fresh = library.writeFile("Lib/new.mp4", 4);
    // vanished.mp4 was never written, which makes the commit throw. The rest of the request would
    // succeed by itself: a new file to queue, a row to mark missing, a cursor and a new root path.
    // Each of these is checked for having left no trace.
    auto c = change({fresh, FileURL(path("Lib/vanished.mp4"))}, {path("Lib")});
    c.eventID = 42;
    c.resolvedRootPath = path("Elsewhere");
    EXPECT_THROW(store.commitIncomingEventReconciliation(c), FileError);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(cursor(), "NULL");
    EXPECT_EQ(fingerprint("Lib/gone.mp4", "is_missing"), "0");
    EXPECT_EQ(library.value("SELECT path FROM library_roots WHERE id='" + root.id + "';"), path("Lib"));

    c.rootID = "no-such-root";
    // Listing only the file that exists rules out the vanished one as the cause, leaving the
    // unknown root id.
    c.videoURLs = {fresh};
    EXPECT_THROW(store.commitIncomingEventReconciliation(c), FileError);
}

TEST_F(EventReconciliation, CursorAdvanceReplaceAndAllOnes) {
    auto c = change({});
    // Id 0 means that there is no event to record, so the column stays NULL instead of becoming 0.
    c.eventID = 0;
    store.commitIncomingEventReconciliation(c);
    EXPECT_EQ(cursor(), "NULL");

    // The largest unsigned value has all 64 bits set, which the signed database column shows as
    // -1.
    c.eventID = std::numeric_limits<std::uint64_t>::max(); // "since now"
    store.commitIncomingEventReconciliation(c);
    EXPECT_EQ(cursor(), "-1");
    // The all-ones cursor must not be compared as the highest id: 7 is far below it as an unsigned
    // number, yet it has to replace it.
    c.eventID = 7;
    store.commitIncomingEventReconciliation(c);
    EXPECT_EQ(cursor(), "7");
    c.eventID = 5;
    store.commitIncomingEventReconciliation(c);
    EXPECT_EQ(cursor(), "7"); // never backwards
    // Only a request that resets the cursor may lower it, here from 7 to 5.
    c.resetEventCursor = true;
    store.commitIncomingEventReconciliation(c);
    EXPECT_EQ(cursor(), "5");
    EXPECT_EQ(store.libraryRoot(root.id)->lastEventID, 5u);
}

TEST_F(EventReconciliation, InitialReconciliationNamesTheStoredVolume) {
    // Recording a volume for the root leaves its initial reconciliation pending until a commit
    // names that same volume.
    store.setRootEventVolume("vol-A", 100, root.id);
    auto c = change({});
    c.completingInitialReconciliationForVolumeID = "vol-B";
    // Naming another volume throws and leaves the pending mark set, so a pass made for vol-B
    // cannot complete the one owed for vol-A.
    EXPECT_THROW(store.commitIncomingEventReconciliation(c), FileError);
    EXPECT_TRUE(store.libraryRoot(root.id)->initialReconciliationPending);
    c.completingInitialReconciliationForVolumeID = "vol-A";
    store.commitIncomingEventReconciliation(c);
    EXPECT_FALSE(store.libraryRoot(root.id)->initialReconciliationPending);
    EXPECT_EQ(store.libraryRoot(root.id)->eventVolumeID, "vol-A");
}

TEST_F(EventReconciliation, PrunesRowsMissingForThirtyDays) {
    library.saveRow(library.writeFile("Lib/old.mp4", 2), 1);
    library.saveRow(library.writeFile("Lib/recent.mp4", 2), 1);
    // Thirty days are 2,592,000 seconds, and this row is one second past them. With missing_since
    // NULL its age is taken from updated_at.
    library.raw().execute("UPDATE fingerprints SET is_missing=1, missing_since=NULL, updated_at=" +
                          std::to_string(1'800'000'000 - 2'592'001) + " WHERE path LIKE '%old.mp4';");
    // One second short of thirty days, so this row stays.
    library.raw().execute("UPDATE fingerprints SET is_missing=1, missing_since=" +
                          std::to_string(1'800'000'000 - 2'591'999) + " WHERE path LIKE '%recent.mp4';");
    // The request has no videos and no covered paths: pruning is part of the commit itself. It
    // goes by the row's mark and age, since both files are still on disk.
    store.commitIncomingEventReconciliation(change({}));
    EXPECT_EQ(library.rows("SELECT path FROM fingerprints;"), std::vector<std::string>{path("Lib/recent.mp4")});
}

TEST_F(EventReconciliation, LargeChangesCommitInBatchesAndMoveTheCursorLast) {
    std::vector<FileURL> videos;
    for (int i = 0; i < 7; ++i) videos.push_back(library.writeFile("Lib/" + std::to_string(i) + ".mp4", 3));
    videos.push_back(FileURL(path("Lib/9-vanished.mp4"))); // sorts last: fails the last batch
    auto c = change(videos, {path("Lib")});
    c.eventID = 99;
    // With a batch size of three the sorted paths fall into 0 to 2, 3 to 5, and 6 with the
    // vanished file. The third batch throws and takes 6.mp4 back with it, which leaves six queued.
    EXPECT_THROW(store.commitIncomingEventReconciliation(c, {3, std::chrono::hours(1), std::chrono::milliseconds(0)}), FileError);
    // The first two batches stand; the failed one is rolled back whole and the cursor kept.
    EXPECT_EQ(queued().size(), 6u);
    EXPECT_EQ(cursor(), "NULL");

    c.videoURLs.pop_back();
    // The repeat goes through all the files again and returns 7, although six already had queue
    // rows; the queue ends with seven rows, not thirteen.
    EXPECT_EQ(store.commitIncomingEventReconciliation(c, {3, std::chrono::hours(1), std::chrono::milliseconds(0)}), 7);
    EXPECT_EQ(queued().size(), 7u);
    EXPECT_EQ(cursor(), "99");
}

// What the walk could not read is not taken for deleted: a row below an unread path keeps its state
// unless nothing is at its path any more.
TEST_F(EventReconciliation, RowsBelowAnUnreadPathStayUnlessTheirFileIsGone) {
    // Here exists tells whether the file is still on disk at commit time, and missing is the
    // is_missing value expected afterwards.
    const struct {
        const char* relative;
        bool exists;
        const char* missing;
    } rows[] = {
        {"Lib/Unread/kept.mp4", true, "0"},      {"Lib/Unread/Deep/kept.mp4", true, "0"},
        {"Lib/Unread/gone.mp4", false, "1"},     {"Lib/unread-file.mp4", true, "0"},
        {"Lib/Read/gone.mp4", false, "1"},       {"Lib/Read/unlisted.mp4", true, "1"},
        {"Lib/Unreadable/unlisted.mp4", true, "1"}, // beside the unread folder, not below it
    };
    for (const auto& row : rows) {
        library.saveRow(library.writeFile(row.relative, 3), 1);
        if (!row.exists) std::filesystem::remove(path(row.relative));
    }
    // No video is listed while all of Lib is covered, so without the unread paths every one of
    // these rows would be marked missing.
    auto c = change({}, {path("Lib")});
    // An unread path can be a single file as well as a folder. The match is by whole path
    // components, so Lib/Unread does not shield Lib/Unreadable.
    c.unreadPaths = {path("Lib/Unread"), path("Lib/unread-file.mp4")};
    store.commitIncomingEventReconciliation(c);
    for (const auto& row : rows) EXPECT_EQ(fingerprint(row.relative, "is_missing"), row.missing) << row.relative;
}

// A root renamed beside its old name: its path, bookmark and queue rows move with it, its files
// follow by identity, and a row left at the old path is missing.
TEST_F(EventReconciliation, ARootFoundAtANewPathMovesThereWithItsRows) {
    const auto moved = library.saveRow(library.writeFile("Lib/Sub/a.mp4", 10), 5);
    library.saveRow(library.writeFile("Lib/left.mp4", 3), 1);
    // Without a volume identifier the row has no usable identity, so left.mp4 cannot be followed
    // to its new path although the file itself is unchanged.
    library.raw().execute("UPDATE fingerprints SET volume_identifier=NULL WHERE path='" + path("Lib/left.mp4") + "';");
    store.enqueueIncomingFile(library.writeFile("Lib/waiting.mp4", 4), root.id, now, std::nullopt);
    // Renaming the folder changes each path below it but no file's inode, so rows with an identity
    // can still be matched.
    std::filesystem::rename(path("Lib"), path("Renamed"));

    // Videos and covered path already use the new name while the stored root still says Lib;
    // resolvedRootPath is what brings the two together within the commit.
    auto c = change({FileURL(path("Renamed/Sub/a.mp4")), FileURL(path("Renamed/left.mp4")),
                     FileURL(path("Renamed/waiting.mp4"))},
                    {path("Renamed")});
    c.resolvedRootPath = path("Renamed");
    // The file without an identity arrives anew; the waiting one was already queued.
    EXPECT_EQ(store.commitIncomingEventReconciliation(c), 2);
    const auto stored = store.libraryRoot(root.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->path, path("Renamed"));
    // Resolving the stored bookmark shows where it leads, which comparing its bytes would not.
    const auto resolution = resolveBookmarkData(stored->bookmarkData);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path.string(), path("Renamed"));
    EXPECT_FALSE(resolution->isStale) << "the bookmark data was made afresh";
    EXPECT_EQ(queued(), (std::vector<std::string>{path("Renamed/left.mp4"), path("Renamed/waiting.mp4")}));
    EXPECT_EQ(fingerprint("Renamed/Sub/a.mp4", "is_missing"), "0");
    // The size comes from the asset saved before the rename, so its row moved along with what it
    // records.
    EXPECT_EQ(fingerprint("Renamed/Sub/a.mp4", "file_size"), std::to_string(moved.metadata.fileSize));
    EXPECT_EQ(fingerprint("Lib/Sub/a.mp4", "COUNT(*)"), "0");
    EXPECT_EQ(fingerprint("Lib/left.mp4", "is_missing"), "1");
}

TEST_F(EventReconciliation, ARootDoesNotMoveOntoAnotherRootsPath) {
    const auto other = library.addRoot("Other");
    auto c = change({});
    c.resolvedRootPath = path("Other");
    // The commit does not throw when the path is taken; it goes through and both roots keep the
    // paths they had.
    store.commitIncomingEventReconciliation(c);
    EXPECT_EQ(store.libraryRoot(root.id)->path, path("Lib"));
    EXPECT_EQ(store.libraryRoot(other.id)->path, path("Other"));
}

// A second name made for a library file (a hard link, as `ln` and `cp -l` make) is no move: the
// original keeps its row, and the new name is not queued as an arrival. Once the original's name is
// gone, the same file at the other name is a move again.
TEST_F(EventReconciliation, AHardLinkIsASecondNameNotAMove) {
    const auto original = library.saveRow(library.writeFile("Lib/a.mp4", 10), 5);
    std::filesystem::create_directories(library.folder() / "Lib/Favorites");
    // Both names share one inode, so identity alone looks just like a move. What tells them apart
    // is that the original path still exists.
    std::filesystem::create_hard_link(path("Lib/a.mp4"), path("Lib/Favorites/a.mp4"));

    EXPECT_EQ(store.commitIncomingEventReconciliation(change({FileURL(path("Lib/Favorites/a.mp4"))}, {path("Lib/Favorites")})), 0);
    EXPECT_EQ(fingerprint("Lib/a.mp4", "is_missing"), "0");
    EXPECT_EQ(fingerprint("Lib/a.mp4", "id"), original.id);
    EXPECT_EQ(fingerprint("Lib/Favorites/a.mp4", "COUNT(*)"), "0");
    EXPECT_TRUE(queued().empty());

    // Both names in one whole-root pass: the same.
    EXPECT_EQ(store.commitIncomingEventReconciliation(
                  change({FileURL(path("Lib/Favorites/a.mp4")), original.url}, {path("Lib")})), 0);
    EXPECT_EQ(fingerprint("Lib/a.mp4", "is_missing"), "0");
    EXPECT_TRUE(queued().empty());

    // Removing one name leaves the file under the other. With the original path gone, the matching
    // identity now means a move, and the row goes to Favorites without being queued.
    std::filesystem::remove(path("Lib/a.mp4"));
    EXPECT_EQ(store.commitIncomingEventReconciliation(change({FileURL(path("Lib/Favorites/a.mp4"))}, {path("Lib")})), 0);
    EXPECT_EQ(fingerprint("Lib/Favorites/a.mp4", "is_missing"), "0");
    EXPECT_EQ(fingerprint("Lib/a.mp4", "COUNT(*)"), "0");
    EXPECT_TRUE(queued().empty());
}
