// Touched paths into videos, and changes of a real event stream into queue rows.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "monitor/MonitorTestSupport.hpp"
#include "monitor/watching/IncomingFileEventIndexer.hpp"
#include "monitor/watching/LibraryMonitorService.hpp"
#include "monitor/watching/VideoFileClassifier.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "support/CapturedLog.hpp"
#include "support/UnprivilegedRun.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Follows changes on disk until they become queue rows. VideoFileClassifier::reconciledVideos
// expands a touched path into the videos at or below it, and
// IncomingFileEventIndexer::enqueueChangedVideos reconciles a LibraryMonitorChange with the
// library's database. Most tests build the change by hand and pass it through run(); one takes its
// changes from a real FileEventHub by way of LibraryMonitorService. Each result tells whether the
// change was reconciled, how many videos were queued and, on failure, whether to try again. A
// failed change must leave the stored cursor as it was.
AppSettingsSnapshot monitorOn() {
    AppSettingsSnapshot settings;
    settings.incomingMonitorEnabled = true;
    return settings;
}

// Keeps the order of the list, so comparisons with it also check the order in which the walk
// returns its videos.
std::vector<std::string> paths(const std::vector<FileURL>& urls) {
    std::vector<std::string> result;
    for (const auto& url : urls) result.push_back(url.path());
    return result;
}

class Indexer : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    // A copy made when the root was added. Later changes to the stored root do not reach it, so
    // changes built from it carry the old path and settings, as a change already under way would.
    LibraryRoot root = library.addRoot("Lib");
    std::string path(const std::string& relative) const { return (library.folder() / relative).string(); }
    std::vector<std::string> queued() { return library.rows("SELECT path FROM incoming_queue ORDER BY path;"); }
    std::string cursor() {
        return library.value("SELECT last_event_id FROM library_roots WHERE id='" + root.id + "';");
    }
    // The settings go in as a function that returns the captured snapshot. The last argument is
    // empty because these runs do not complete an initial reconciliation; the test on the emptied
    // cache passes a volume there.
    IncomingFileEventIndexer::Result run(const LibraryMonitorChange& change, AppSettingsSnapshot settings = monitorOn()) {
        return IncomingFileEventIndexer::enqueueChangedVideos(
            change, library.db().databaseURL(), [settings] { return settings; }, "VeradonMonitor", std::nullopt);
    }
    // Gives each name its own event with ids counting up from firstID, repeated names included:
    // three names from 10 get 10, 11 and 12, so a successful run should leave the cursor at 12.
    LibraryMonitorChange created(const std::vector<std::string>& relatives, std::uint64_t firstID = 10) {
        LibraryMonitorChange change{root, {}, LibraryMonitorChange::ReconciliationScope::changedPaths, false};
        for (const auto& relative : relatives) {
            change.events.push_back({path(relative), firstID++, FileEventFlag::itemCreated | FileEventFlag::itemIsFile});
        }
        return change;
    }
};

} // namespace

TEST_F(Indexer, TouchedPathsExpandIntoRegularVideoFilesOnly) {
    // The capital extension has to count as a video too.
    library.writeFile("Lib/A.MOV", 3);
    library.writeFile("Lib/clip.wmv", 3);
    library.writeFile("Lib/.hidden.mp4", 3);
    library.writeFile("Lib/Sub/b.mkv", 3);
    // This marker file takes the whole folder out of the walk, so c.mp4 beside it is not listed,
    // nor is it when touched directly.
    library.writeFile("Lib/Kept/.veradon-cleanup.json", 2);
    library.writeFile("Lib/Kept/c.mp4", 3);
    // The three trash folders stay out even when hidden files are asked for, so deleted videos do
    // not come back as arrivals.
    library.writeFile("Lib/.Trash/d.mp4", 3);
    library.writeFile("Lib/$RECYCLE.BIN/S-1-5-21-1-1001/$RZ3K9QW.mp4", 3);
    library.writeFile("Lib/@Recycle/Movies/party.mp4", 3);
    fs::create_symlink(path("Lib/A.MOV"), path("Lib/link.mp4"));
    // A pipe carries a video's name but is no regular file. The classifier has to go by the file's
    // type, since reading a pipe that has no writer would block.
    ASSERT_EQ(::mkfifo(path("Lib/pipe.mp4").c_str(), 0600), 0);
    // The byte 0xFF never occurs in valid UTF-8, so this name cannot be handled as text; the walk
    // leaves the file out and logs it.
    library.writeFile(std::string("Lib/bad\xff.mp4"), 3);

    test::CapturedLog log;
    const auto expand = [this](const std::string& p, bool hidden) {
        return paths(VideoFileClassifier::reconciledVideos(FileURL(p), path("Lib"), hidden, false).videos);
    };
    // The order is by bytes, which puts capitals before small letters: A.MOV, then Sub, then
    // clip.wmv.
    EXPECT_EQ(expand(path("Lib"), false),
              (std::vector<std::string>{path("Lib/A.MOV"), path("Lib/Sub/b.mkv"), path("Lib/clip.wmv")}));
    EXPECT_EQ(expand(path("Lib"), true), (std::vector<std::string>{path("Lib/.hidden.mp4"), path("Lib/A.MOV"),
                                                                   path("Lib/Sub/b.mkv"), path("Lib/clip.wmv")}));
    // One message from each of the two walks over Lib above.
    EXPECT_EQ(log.count("not valid UTF-8"), 2);
    // A touched file counts by itself as the walk would count it; links, pipes, other kinds and gone
    // files do not.
    EXPECT_TRUE(expand(path("Lib/.hidden.mp4"), false).empty());
    EXPECT_EQ(expand(path("Lib/.hidden.mp4"), true), std::vector<std::string>{path("Lib/.hidden.mp4")});
    EXPECT_EQ(expand(path("Lib/clip.wmv"), false), std::vector<std::string>{path("Lib/clip.wmv")});
    // The rules for folders hold for a path named directly as well: c.mp4 and party.mp4 are turned
    // down because of a folder above them, not because of their own names.
    for (const auto* relative : {"Lib/link.mp4", "Lib/pipe.mp4", "Lib/gone.mp4", "Lib/Kept/c.mp4", "Lib/Kept",
                                 "Lib/.Trash/d.mp4", "Lib/$RECYCLE.BIN", "Lib/$RECYCLE.BIN/S-1-5-21-1-1001/$RZ3K9QW.mp4",
                                 "Lib/@Recycle/Movies", "Lib/@Recycle/Movies/party.mp4"}) {
        EXPECT_TRUE(expand(path(relative), false).empty()) << relative;
    }
}

TEST_F(Indexer, AChangeQueuesItsVideosAndMovesTheCursor) {
    library.writeFile("Lib/a.mp4", 3);
    library.writeFile("Lib/b.mp4", 4);
    // Three events name two files, so two videos are queued, while the cursor still moves to the
    // id of the third event.
    const auto result = run(created({"Lib/a.mp4", "Lib/b.mp4", "Lib/a.mp4"}));
    EXPECT_EQ(result, IncomingFileEventIndexer::Result::success(2));
    EXPECT_EQ(queued(), (std::vector<std::string>{path("Lib/a.mp4"), path("Lib/b.mp4")}));
    EXPECT_EQ(cursor(), "12");
}

TEST_F(Indexer, FailuresKeepTheCursorAndSayWhetherToRetry) {
    library.writeFile("Lib/a.mp4", 3);
    const std::string before = cursor();
    test::CapturedLog log;

    AppSettingsSnapshot off = monitorOn();
    off.incomingMonitorEnabled = false;
    // With monitoring switched off the result is a failure not worth retrying, because the same
    // change would fail again under these settings.
    EXPECT_EQ(run(created({"Lib/a.mp4"}), off), IncomingFileEventIndexer::Result::failure(false));

    LibraryMonitorChange outside = created({"Lib/a.mp4"});
    // One event outside the root fails the whole change, although a.mp4 could have been queued by
    // itself.
    outside.events.push_back({"/somewhere/else.mp4", 20, FileEventFlag::itemCreated | FileEventFlag::itemIsFile});
    EXPECT_EQ(run(outside), IncomingFileEventIndexer::Result::failure(true));
    EXPECT_EQ(log.count("VeradonMonitor could not reconcile root " + path("Lib") + "; cursor unchanged:"), 1);

    LibraryMonitorChange rootless = created({"Lib/a.mp4"});
    // Without a root there is no folder to check the paths against and no cursor to move.
    rootless.root.reset();
    EXPECT_EQ(run(rootless), IncomingFileEventIndexer::Result::failure(true));
    EXPECT_EQ(log.count("could not associate incoming events with a monitored root; cursor unchanged."), 1);

    // A commit that fails rolls back as a whole.
    library.raw().execute("DROP TABLE incoming_queue;");
    EXPECT_EQ(run(created({"Lib/a.mp4"})), IncomingFileEventIndexer::Result::failure(true));
    EXPECT_EQ(cursor(), before);

    // The queue table is still gone at this point, yet the answer is now not to retry. The stored
    // root's setting is therefore looked at before the commit is tried, and the copy inside the
    // change does not decide it.
    library.db().setLibraryRootMonitorEnabled(false, root.id);
    EXPECT_EQ(run(created({"Lib/a.mp4"})), IncomingFileEventIndexer::Result::failure(false));
    EXPECT_EQ(cursor(), before);
}

TEST_F(Indexer, ARootMovedToAnotherFolderIsARetry) {
    fs::create_directories(path("Other"));
    // The root's folder now lies under a different parent, so looking beside its old name does not
    // find it. The change fails but may be retried.
    fs::rename(path("Lib"), path("Other/Lib"));
    EXPECT_EQ(run(created({"Lib/a.mp4"})), IncomingFileEventIndexer::Result::failure(true));
}

// Renamed beside its old name, the root is found again by its inode and moves there.
TEST_F(Indexer, ARootRenamedBesideItsOldNameIsFollowed) {
    library.saveRow(library.writeFile("Lib/kept.mp4", 3), 1);
    fs::rename(path("Lib"), path("Lib 2024"));
    library.writeFile("Lib 2024/new.mp4", 4);
    // The change still carries the old root path and has no events; its whole-root scope alone
    // makes the indexer look at the folder.
    const LibraryMonitorChange whole{root, {}, LibraryMonitorChange::ReconciliationScope::fullRoot, false};
    // Only new.mp4 counts. kept.mp4 is matched by identity, so its row moves to the new path
    // without a queue entry.
    EXPECT_EQ(run(whole), IncomingFileEventIndexer::Result::success(1));
    EXPECT_EQ(library.value("SELECT path FROM library_roots WHERE id='" + root.id + "';"), path("Lib 2024"));
    EXPECT_EQ(queued(), std::vector<std::string>{path("Lib 2024/new.mp4")});
    EXPECT_EQ(library.rows("SELECT path, is_missing FROM fingerprints;"),
              std::vector<std::string>{path("Lib 2024/kept.mp4") + "|0"});
}

// A subfolder the agent cannot read hides its files; it does not delete them. Permission bits do
// not stop root, so the reconciliation runs as an ordinary user.
TEST_F(Indexer, RowsUnderAFolderThatCannotBeReadKeepTheirState) {
    library.saveRow(library.writeFile("Lib/Open/a.mp4", 3), 1);
    library.saveRow(library.writeFile("Lib/Open/gone.mp4", 3), 1);
    library.saveRow(library.writeFile("Lib/Locked/b.mp4", 3), 1);
    library.saveRow(library.writeFile("Lib/Locked/Inner/c.mp4", 3), 1);
    library.writeFile("Lib/Open/new.mp4", 5);
    // Removed only now: a file made after it could take its inode and pass for it, moved.
    fs::remove(path("Lib/Open/gone.mp4"));
    // Taken away last, because the files and rows inside have to be made while the folder can
    // still be entered.
    fs::permissions(path("Lib/Locked"), fs::perms::none);

    // The body hands its results back as one string, so each result is written as
    // reconciled/enqueued and compared afterwards.
    VERADON_OUTPUT_AS_ORDINARY_USER(output, library.folder(), [&] {
        const LibraryMonitorChange whole{root, {}, LibraryMonitorChange::ReconciliationScope::fullRoot, false};
        const auto describe = [](const IncomingFileEventIndexer::Result& r) {
            return std::to_string(r.reconciled) + "/" + std::to_string(r.enqueued);
        };
        // The whole root, then a change that names a file inside the locked folder.
        return describe(run(whole)) + " " + describe(run(created({"Lib/Locked/b.mp4"})));
    });
    // The whole-root pass succeeds and queues new.mp4. The change naming b.mp4 succeeds too but
    // queues nothing: a file that cannot be reached is neither an arrival nor an error.
    EXPECT_EQ(output, "1/1 1/0");
    // Only gone.mp4 is marked missing, since its folder could be read and the file was not there.
    // The locked rows keep their 0, the nested Inner folder included.
    const struct {
        const char* relative;
        const char* missing;
    } expected[] = {{"Lib/Open/a.mp4", "0"}, {"Lib/Open/gone.mp4", "1"}, {"Lib/Locked/b.mp4", "0"},
                    {"Lib/Locked/Inner/c.mp4", "0"}};
    for (const auto& row : expected) {
        EXPECT_EQ(library.value("SELECT is_missing FROM fingerprints WHERE path='" + path(row.relative) + "';"),
                  row.missing)
            << row.relative;
    }
    EXPECT_EQ(queued(), std::vector<std::string>{path("Lib/Open/new.mp4")});
}

// A walk that ends before the end of the tree (here: its task cancelled) changes nothing; the
// change is tried again later.
TEST_F(Indexer, AWalkThatEndsEarlyChangesNothing) {
    library.saveRow(library.writeFile("Lib/a.mp4", 3), 1);
    library.saveRow(library.writeFile("Lib/Sub/gone.mp4", 3), 1);
    fs::remove(path("Lib/Sub/gone.mp4"));
    library.writeFile("Lib/new.mp4", 4);
    const std::string before = cursor();
    std::stop_source stop;
    stop.request_stop();
    {
        // The cancelled token applies only inside this block, so the queries after it run without
        // it.
        cancellation::Scope cancelled(stop.get_token());
        // Stopping throws instead of returning the videos found so far. A partial list would make
        // the files not yet visited look deleted.
        EXPECT_THROW(VideoFileClassifier::reconciledVideos(FileURL(path("Lib"), true), path("Lib"), false, false),
                     CancellationError);
        LibraryMonitorChange whole{root, {}, LibraryMonitorChange::ReconciliationScope::fullRoot, false};
        // Id 30 would become the cursor if the change were committed, so the cursor check below
        // would notice it.
        whole.events.push_back({path("Lib"), 30, FileEventFlag::mustScanSubDirs});
        EXPECT_EQ(run(whole), IncomingFileEventIndexer::Result::failure(true));
    }
    // The file really is gone, but its row stays unmarked because the walk never finished; a later
    // complete pass has to find that out.
    EXPECT_EQ(library.value("SELECT is_missing FROM fingerprints WHERE path='" + path("Lib/Sub/gone.mp4") + "';"), "0");
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(cursor(), before);
}

// Real folder operations under a watched root, through the stream and the reconciliation.
TEST_F(Indexer, FolderOperationsUnderAWatchedRootReachTheQueueAndTheMissingMarks) {
    // Made outside the root and moved in as a folder later, so no event need name in.mp4 itself;
    // it has to be found by walking the folder that arrived.
    library.writeFile("Outside/Arrived/in.mp4", 5);
    library.writeFile("Lib/Old/gone.mp4", 6);
    library.saveRow(FileURL(path("Lib/Old/gone.mp4")), 2);
    FileEventHub::Options options;
    // A short latency lets events through quickly, which keeps the polling below brief.
    options.latency = 50ms;
    FileEventHub hub(options);
    QueueExecutor executor;
    LibraryMonitorService service(hub, executor);
    std::vector<LibraryMonitorChange> changes;
    // Starting from now leaves the earlier setup out of the stream; the operations that count come
    // after this call.
    ASSERT_TRUE(service.start({root}, LibraryMonitorService::EventReplayMode::sinceNow,
                              [&](const LibraryMonitorChange& change) { changes.push_back(change); }));

    library.writeFile("Lib/new.mp4", 7);
    fs::copy_file(path("Lib/new.mp4"), path("Lib/copy.mp4"));
    // The copy is gone under its first name by the time changes are reconciled, so only
    // renamed.mp4 may end up in the queue.
    fs::rename(path("Lib/copy.mp4"), path("Lib/renamed.mp4"));
    fs::rename(path("Outside/Arrived"), path("Lib/Arrived"));
    fs::remove_all(path("Lib/Old"));
    library.writeFile("Lib/notes.txt", 1);

    // Each round lets the hub deliver for a moment, runs the work waiting in the executor,
    // reconciles what arrived and clears the list so that no change is applied twice. Events may
    // come split over several batches, so it goes on until three rows are queued.
    test::pollUntil([&] {
        hub.pump(60ms);
        executor.runPending();
        for (const auto& change : changes) EXPECT_TRUE(run(change).reconciled);
        changes.clear();
        return queued().size() >= 3;
    });
    EXPECT_EQ(queued(), (std::vector<std::string>{path("Lib/Arrived/in.mp4"), path("Lib/new.mp4"), path("Lib/renamed.mp4")}));
    EXPECT_EQ(library.value("SELECT is_missing FROM fingerprints WHERE path='" + path("Lib/Old/gone.mp4") + "';"), "1");
    EXPECT_NE(cursor(), "");
}

// After the cache is emptied, the first whole-root reconciliation records the root's videos as there
// before: neither it nor any later one (at the next start, say) queues them while they are
// unchanged, but a file that arrives, or one changed since, is queued. A scan that indexes the root
// again ends the record.
TEST_F(Indexer, AfterTheCacheIsEmptiedTheVideosThereBeforeAreNoArrivals) {
    library.saveRow(library.writeFile("Lib/a.mp4", 3), 1);
    library.saveRow(library.writeFile("Lib/b.mp4", 4), 1);
    // Removes the rows but leaves the files and the root in place, so without a record of them
    // each video would look new.
    library.db().removeAllFingerprints();
    // Recording a volume makes an initial reconciliation pending, and passing the same volume to
    // the indexer lets the whole-root pass complete it. A new volume name repeats this, as a later
    // start would.
    const auto initial = [&](const std::string& volume) {
        library.db().setRootEventVolume(volume, 5, root.id);
        const LibraryMonitorChange whole{root, {}, LibraryMonitorChange::ReconciliationScope::fullRoot, false};
        return IncomingFileEventIndexer::enqueueChangedVideos(
            whole, library.db().databaseURL(), [] { return monitorOn(); }, "VeradonMonitor", volume);
    };
    // Both videos are found but none is queued; they are recorded as having been there before.
    EXPECT_EQ(initial("first start"), IncomingFileEventIndexer::Result::success(0));
    EXPECT_TRUE(queued().empty());

    library.writeFile("Lib/c.mp4", 5);
    // b.mp4 grows from 4 to 6 bytes, so it no longer matches what was recorded and counts as an
    // arrival.
    library.writeFile("Lib/b.mp4", 6); // rewritten since
    EXPECT_EQ(run(created({"Lib/c.mp4", "Lib/b.mp4"})), IncomingFileEventIndexer::Result::success(2));
    EXPECT_EQ(queued(), (std::vector<std::string>{path("Lib/b.mp4"), path("Lib/c.mp4")}));
    // A second whole-root pass sees a.mp4 again, still unchanged, and must not add it to the
    // queue.
    initial("next start");
    EXPECT_EQ(queued(), (std::vector<std::string>{path("Lib/b.mp4"), path("Lib/c.mp4")}));

    LibraryRoot indexed = root;
    // Storing the root with an index time is what clears the record: its files are then known from
    // the scan.
    indexed.lastIndexedAt = Date::now();
    library.db().upsertLibraryRoot(indexed);
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_baseline;"), "0");
}
