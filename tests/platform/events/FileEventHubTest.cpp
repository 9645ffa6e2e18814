/*
 * Tests of a hub that turns changes in watched folders into batches of path events. A test opens a
 * stream over root paths with a Collector as its handler, changes files on disk, then pumps the
 * hub until the expected event has arrived. Where a test waits between two changes, the wait
 * settles what the hub has already watched or dropped at that point. Some tests go through the
 * journal, from which a stream opened with an earlier event id catches up, and through what is
 * reported when it cannot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/events/FileEventHub.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace F = FileEventFlag;

void write(const fs::path& path, const std::string& text = "x") { std::ofstream(path) << text; }

// A stream's batches, collected by pumping the hub.
struct Collector {
    std::vector<std::vector<FileEvent>> batches;

    // The lambda holds a pointer to this Collector, so the object must neither move nor go away
    // while a hub can still deliver to it.
    FileEventHub::Handler handler() {
        return [this](std::vector<FileEvent> events) { batches.push_back(std::move(events)); };
    }
    std::vector<FileEvent> all() const {
        std::vector<FileEvent> events;
        for (const auto& batch : batches) events.insert(events.end(), batch.begin(), batch.end());
        return events;
    }
    // Looks for one event with exactly this path that carries the whole mask; further bits on it
    // do not matter.
    bool has(const std::string& path, std::uint32_t flags) const {
        const auto events = all();
        return std::any_of(events.begin(), events.end(),
                           [&](const FileEvent& e) { return e.path == path && (e.flags & flags) == flags; });
    }
    // Compares text, not path components: the prefix /r/old also matches /r/older, so a caller
    // that means the content of a folder ends the prefix with a slash.
    bool mentions(const std::string& prefix) const {
        const auto events = all();
        return std::any_of(events.begin(), events.end(), [&](const FileEvent& e) { return e.path.starts_with(prefix); });
    }
};

// Pumps until the predicate holds.
template <typename Predicate>
bool pumpUntil(FileEventHub& hub, Predicate done) {
    return test::pollUntil([&] {
        hub.pump(50ms);
        return done();
    });
}

FileEventHub::Options quick() {
    FileEventHub::Options options;
    options.latency = 50ms;
    return options;
}

// Resolves links, so that the text can be compared with the paths in events. It throws for a
// missing path, so the folder has to be made first.
std::string canonicalText(const fs::path& path) { return fs::canonical(path).string(); }

// inotify does not watch subfolders by itself, so the hub has to add and drop watches as it reads
// events. The waits between the steps let it catch up before the next change relies on that.
TEST(FileEventHub, FolderOperationsUnderARootGiveTheirPathsAndKinds) {
    test::TempDir dir;
    fs::create_directories(dir / "root" / "old");
    fs::create_directories(dir / "outside" / "incoming");
    const std::string root = canonicalText(dir / "root");
    FileEventHub hub(quick());
    Collector collector;
    ASSERT_TRUE(hub.openStream({root}, kFileEventIdSinceNow, collector.handler()));

    write(dir / "root" / "a.mp4");
    fs::copy_file(dir / "root" / "a.mp4", dir / "root" / "copy.mp4");
    fs::rename(dir / "root" / "copy.mp4", dir / "root" / "renamed.mp4");
    fs::create_directories(dir / "root" / "new" / "deep");
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root + "/new", F::itemCreated | F::itemIsDir); }));
    // The new folders are watched as soon as they appear.
    write(dir / "root" / "new" / "deep" / "b.mov");
    // A folder moved inside the root keeps its watches under its new path.
    fs::rename(dir / "root" / "old", dir / "root" / "moved");
    // A folder moved in from outside is watched; one moved out is not any more.
    fs::rename(dir / "outside" / "incoming", dir / "root" / "incoming");
    fs::rename(dir / "root" / "new", dir / "outside" / "gone");
    // An inotify watch follows the folder, not its path. Until the hub has handled this move,
    // e.mkv written into the moved folder could still be reported under root/new/deep, which a
    // check below forbids.
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root + "/new", F::itemRenamed | F::itemIsDir); }));
    write(dir / "root" / "moved" / "c.mkv");
    write(dir / "root" / "incoming" / "d.mkv");
    write(dir / "outside" / "gone" / "deep" / "e.mkv");
    ASSERT_TRUE(pumpUntil(hub, [&] {
        return collector.has(root + "/moved/c.mkv", F::itemCreated) && collector.has(root + "/incoming/d.mkv", F::itemCreated);
    }));
    // A deleted subtree reports its items removed.
    fs::remove_all(dir / "root" / "incoming");
    // remove_all deletes the content before the folder, so once the folder's removal is here, the
    // removal of d.mkv has been read too.
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root + "/incoming", F::itemRemoved | F::itemIsDir); }));

    // A rename is reported for both names, as for copy.mp4 and renamed.mp4. A move across the
    // root's border shows the side that lies inside it, as for incoming.
    const struct {
        std::string path;
        std::uint32_t flags;
    } expected[] = {
        {root + "/a.mp4", F::itemCreated | F::itemIsFile},
        {root + "/a.mp4", F::itemModified | F::itemIsFile},
        {root + "/copy.mp4", F::itemCreated | F::itemIsFile},
        {root + "/copy.mp4", F::itemRenamed | F::itemIsFile},
        {root + "/renamed.mp4", F::itemRenamed | F::itemIsFile},
        {root + "/new/deep/b.mov", F::itemCreated | F::itemIsFile},
        {root + "/old", F::itemRenamed | F::itemIsDir},
        {root + "/moved", F::itemRenamed | F::itemIsDir},
        {root + "/incoming", F::itemRenamed | F::itemIsDir},
        {root + "/incoming/d.mkv", F::itemRemoved | F::itemIsFile},
    };
    for (const auto& e : expected) EXPECT_TRUE(collector.has(e.path, e.flags)) << e.path << " flags " << e.flags;
    EXPECT_FALSE(collector.mentions(root + "/new/deep/e.mkv"));
    EXPECT_FALSE(collector.mentions(root + "/old/"));
    EXPECT_FALSE(collector.mentions(dir.path().string() + "/outside"));

    // Ids increase in delivery order.
    const auto events = collector.all();
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1].id, events[i].id);
}

// Moves the root itself, then its parent. In the second case the root's own entry does not change,
// so the move has to be noticed further up the path. Both must give one event, under the path the
// stream was opened with.
TEST(FileEventHub, ARootThatIsMovedOrWhoseParentIsMovedReportsRootChanged) {
    for (const bool moveParent : {false, true}) {
        test::TempDir dir;
        fs::create_directories(dir / "parent" / "root");
        const std::string root = canonicalText(dir / "parent" / "root");
        FileEventHub hub(quick());
        Collector collector;
        ASSERT_TRUE(hub.openStream({root}, kFileEventIdSinceNow, collector.handler()));
        if (moveParent) {
            fs::rename(dir / "parent", dir / "elsewhere");
        } else {
            fs::rename(dir / "parent" / "root", dir / "parent" / "renamed");
        }
        ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root, F::rootChanged); })) << moveParent;
        const auto events = collector.all();
        const auto changed = std::count_if(events.begin(), events.end(), [](const FileEvent& e) { return e.hasFlag(F::rootChanged); });
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(std::find_if(events.begin(), events.end(), [](const FileEvent& e) { return e.hasFlag(F::rootChanged); })->id, 0u);
    }
}

TEST(FileEventHub, ABatchIsDueOneLatencyAfterItsFirstEvent) {
    test::TempDir dir;
    fs::create_directories(dir / "root");
    FileEventHub hub; // the default latency of half a second
    Collector collector;
    ASSERT_TRUE(hub.openStream({canonicalText(dir / "root")}, kFileEventIdSinceNow, collector.handler()));
    EXPECT_FALSE(hub.nextDeliveryTime());

    write(dir / "root" / "a.mp4");
    // The two clock readings enclose the read, not the write, since the latency counts from when
    // the hub reads the event. With readings at 10 ms and 12 ms, the deadline must lie between 510
    // ms and 512 ms.
    const auto before = std::chrono::steady_clock::now();
    hub.readAvailable();
    const auto after = std::chrono::steady_clock::now();
    const auto due = hub.nextDeliveryTime();
    ASSERT_TRUE(due);
    EXPECT_GE(*due, before + 500ms);
    EXPECT_LE(*due, after + 500ms);

    write(dir / "root" / "b.mp4");
    hub.readAvailable();
    EXPECT_EQ(hub.nextDeliveryTime(), due) << "later events join the waiting batch";
    // deliverDue acts on the time it is given, so no sleep is needed. The deadline itself already
    // counts as due; a millisecond earlier does not.
    hub.deliverDue(*due - 1ms);
    EXPECT_TRUE(collector.batches.empty());
    hub.deliverDue(*due);
    ASSERT_EQ(collector.batches.size(), 1u);
    EXPECT_TRUE(collector.has(canonicalText(dir / "root") + "/b.mp4", F::itemCreated));
    EXPECT_FALSE(hub.nextDeliveryTime());
}

// Closing a stream does not end the recording of its root. Later events still go into the journal,
// and a stream opened with the id of the last event seen gets what came after that id.
TEST(FileEventHub, AReopenedStreamReplaysWhatWasRecordedWhileItWasClosed) {
    test::TempDir dir;
    fs::create_directories(dir / "root");
    const std::string root = canonicalText(dir / "root");
    FileEventHub hub(quick());
    Collector first;
    auto stream = hub.openStream({root}, kFileEventIdSinceNow, first.handler());
    ASSERT_TRUE(stream);
    write(dir / "root" / "seen.mp4");
    // Waits for the modification, which follows the creation, so that the cursor lies after both
    // and the replay has nothing of seen.mp4 left to give.
    ASSERT_TRUE(pumpUntil(hub, [&] { return first.has(root + "/seen.mp4", F::itemModified); }));
    const std::uint64_t cursor = first.all().back().id;
    hub.closeStream(*stream);

    write(dir / "root" / "missed.mp4");
    hub.pump(100ms);

    Collector second;
    ASSERT_TRUE(hub.openStream({root}, cursor, second.handler()));
    ASSERT_TRUE(pumpUntil(hub, [&] { return !second.batches.empty(); }));
    EXPECT_TRUE(second.has(root + "/missed.mp4", F::itemCreated));
    EXPECT_FALSE(second.mentions(root + "/seen.mp4"));
    for (const auto& e : second.all()) EXPECT_GT(e.id, cursor);
}

// Covers two gaps in the history: the root was not yet recorded at the id asked for, or the
// journal has since discarded events. In both cases the stream gets one event asking for a scan of
// the root, not a partial list.
TEST(FileEventHub, HistoryThatDoesNotReachBackGivesOneMustScanEventForTheRoot) {
    test::TempDir dir;
    fs::create_directories(dir / "root");
    fs::create_directories(dir / "other");
    const std::string root = canonicalText(dir / "root");
    FileEventHub::Options options = quick();
    options.journalCapacity = 3;
    FileEventHub hub(options);
    // Events recorded before this root was recorded at all.
    Collector other;
    ASSERT_TRUE(hub.openStream({canonicalText(dir / "other")}, kFileEventIdSinceNow, other.handler()));
    write(dir / "other" / "x.mp4");
    ASSERT_TRUE(pumpUntil(hub, [&] { return !other.batches.empty(); }));

    Collector collector;
    auto stream = hub.openStream({root}, 0, collector.handler());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(pumpUntil(hub, [&] { return !collector.batches.empty(); }));
    ASSERT_EQ(collector.all().size(), 1u);
    EXPECT_EQ(collector.all()[0].path, root);
    EXPECT_EQ(collector.all()[0].flags, F::mustScanSubDirs | F::userDropped);
    const auto cursor = hub.lastEventID();
    hub.closeStream(*stream);

    // More events than the journal holds: the cursor fell out of it.
    for (int i = 0; i < 5; ++i) write(dir / "root" / ("f" + std::to_string(i) + ".mp4"));
    hub.pump(100ms);
    Collector again;
    ASSERT_TRUE(hub.openStream({root}, cursor, again.handler()));
    ASSERT_TRUE(pumpUntil(hub, [&] { return !again.batches.empty(); }));
    ASSERT_EQ(again.all().size(), 1u);
    EXPECT_EQ(again.all()[0].flags, F::mustScanSubDirs | F::userDropped);
}

TEST(FileEventHub, AQueueOverflowReportsKernelDroppedForEveryRoot) {
    test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    FileEventHub hub(quick());
    Collector collector;
    ASSERT_TRUE(hub.openStream({canonicalText(dir / "a"), canonicalText(dir / "b")}, kFileEventIdSinceNow, collector.handler()));
    // The default stands if the file cannot be opened. The loop below then makes 8192 + 11 = 8203
    // files, and a creation and a modification for each give 16406 events, more than the 16384
    // that fit.
    int limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // Unread, the kernel's queue fills up and drops the rest.
    for (int i = 0; i <= limit / 2 + 10; ++i) write(dir / "a" / ("f" + std::to_string(i) + ".txt"));
    // A folder made while events are dropped is watched once the overflow has been read.
    fs::create_directories(dir / "b" / "late");
    // The kernel's overflow notice does not say which watch lost events, so both roots have to
    // report it, although the flood was in a.
    ASSERT_TRUE(pumpUntil(hub, [&] {
        return collector.has(canonicalText(dir / "a"), F::kernelDropped | F::mustScanSubDirs) &&
               collector.has(canonicalText(dir / "b"), F::kernelDropped | F::mustScanSubDirs);
    }));
    // The event announcing late was itself dropped, so this file is seen only if the hub looked
    // for new folders after the overflow.
    write(dir / "b" / "late" / "clip.mp4");
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(canonicalText(dir / "b") + "/late/clip.mp4", F::itemCreated); }));
}

// A recorder outlives its stream. releaseRecordersExcept drops it once no open stream uses it and
// its root is not on the list; the three calls try these conditions one at a time.
TEST(FileEventHub, RecordersOfRootsNoLongerWatchedGiveTheirWatchesBack) {
    test::TempDir dir;
    fs::create_directories(dir / "a" / "sub");
    fs::create_directories(dir / "b");
    FileEventHub hub(quick());
    const auto a = hub.openStream({canonicalText(dir / "a")}, kFileEventIdSinceNow, [](auto) {});
    ASSERT_TRUE(hub.openStream({canonicalText(dir / "b")}, kFileEventIdSinceNow, [](auto) {}));
    ASSERT_TRUE(a);
    const std::size_t both = hub.watchCount();
    hub.releaseRecordersExcept({});
    EXPECT_EQ(hub.watchCount(), both) << "recorders of open streams stay";
    hub.closeStream(*a);
    hub.releaseRecordersExcept({canonicalText(dir / "a")});
    EXPECT_EQ(hub.watchCount(), both) << "a listed root keeps recording without a stream";
    hub.releaseRecordersExcept({});
    EXPECT_EQ(hub.watchCount(), both - 2) << "a and a/sub are no longer watched";
}

TEST(FileEventHub, ExcludedFoldersAreNeitherWatchedNorReported) {
    test::TempDir dir;
    fs::create_directories(dir / "root" / "container");
    const std::string root = canonicalText(dir / "root");
    FileEventHub hub(quick());
    hub.setExcludedFolders({root + "/container"});
    Collector collector;
    ASSERT_TRUE(hub.openStream({root}, kFileEventIdSinceNow, collector.handler()));
    write(dir / "root" / "container" / "fingerprints.sqlite");
    write(dir / "root" / "clip.mp4");
    // clip.mp4 was written last, so by the time it shows up, events from the excluded folder would
    // have been read as well.
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root + "/clip.mp4", F::itemModified); }));
    EXPECT_FALSE(collector.mentions(root + "/container"));
}

TEST(FileEventHub, ARootThatIsAMountPointIsWatchedAndReportsItsUnmount) {
    test::TempDir dir;
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::ScratchVolume volume(dir / "volume");
    fs::create_directories(volume.path() / "Movies");
    const std::string root = canonicalText(volume.path());
    FileEventHub hub(quick());
    Collector collector;
    ASSERT_TRUE(hub.openStream({root}, kFileEventIdSinceNow, collector.handler()));
    write(volume.path() / "Movies" / "clip.mp4");
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root + "/Movies/clip.mp4", F::itemCreated); }));
    // inotify watches do not keep a file system busy, so it can be unmounted while the hub still
    // watches it.
    volume.unmount();
    ASSERT_TRUE(pumpUntil(hub, [&] { return collector.has(root, F::unmount); }));
}

TEST(FileEventHub, AStreamOverAMissingFolderFails) {
    test::TempDir dir;
    FileEventHub hub(quick());
    std::string failure;
    // The path is passed as it is, since canonicalText would throw for a missing folder before the
    // hub saw it. A failed open names the folder in its message and leaves no watch behind.
    EXPECT_FALSE(hub.openStream({(dir / "missing").string()}, kFileEventIdSinceNow, [](auto) {}, &failure));
    EXPECT_NE(failure.find("missing"), std::string::npos);
    EXPECT_EQ(hub.watchCount(), 0u);
}

} // namespace
} // namespace veradon
