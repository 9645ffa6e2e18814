// Batches of events into per-root changes, and the paths a change asks to look at again.

#include <gtest/gtest.h>

#include "monitor/watching/LibraryMonitorService.hpp"

using namespace veradon;

namespace {

namespace F = FileEventFlag;
using Scope = LibraryMonitorChange::ReconciliationScope;

// Checks, without a disk or a database, how raw file events become work for the indexer.
// LibraryMonitorService::changes divides a batch among the roots and gives each resulting change a
// scope taken from the event flags; reconciliationPaths() then reduces its events to the fewest
// paths that need another look. followedBy() joins a change that failed with the next one of the
// same root, so that neither is lost. The roots are plain values made here, one of them nested in
// another, and no event stream is started.
LibraryRoot root(const std::string& id, const std::string& path) {
    LibraryRoot r;
    r.id = id;
    r.path = path;
    r.monitorEnabled = true;
    return r;
}

// Paths that exist nowhere, so normalization leaves them as they are.
const std::string base = "/nonexistent-veradon-test";
// Globals in one file initialise from top to bottom, so these roots must stay below base, which
// they read.
const LibraryRoot lib = root("L", base + "/lib");
// Lies inside lib, so an event below it matches both roots and the choice between them shows.
const LibraryRoot sub = root("S", base + "/lib/sub");
const LibraryRoot other = root("O", base + "/other");

} // namespace

TEST(LibraryMonitorChanges, EmptyAndUnownedBatchesGiveNoChange) {
    EXPECT_TRUE(LibraryMonitorService::changes({}, {lib}).empty());
    EXPECT_TRUE(LibraryMonitorService::changes({{base + "/elsewhere/a.mp4", 1, F::itemCreated | F::itemIsFile}}, {lib}).empty());
    // A sibling whose name merely begins like the root is not inside it.
    EXPECT_TRUE(LibraryMonitorService::changes({{base + "/library/a.mp4", 1, F::itemCreated}}, {lib}).empty());
}

TEST(LibraryMonitorChanges, DroppedOrWrappedHistoryGivesAWholeRootChangePerRoot) {
    const std::vector<LibraryMonitorEvent> events{{base + "/lib/a.mp4", 4, F::itemCreated | F::itemIsFile},
                                                  {base + "/other", 5, F::kernelDropped}};
    // Only the event at other reports a loss, but dropped events could have been anywhere, so each
    // root gets a change. These come in the order the roots were passed: O first, although lib
    // sorts before other.
    const auto changes = LibraryMonitorService::changes(events, {other, lib});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].root->id, "O");
    EXPECT_EQ(changes[1].root->id, "L");
    for (const auto& change : changes) {
        EXPECT_EQ(change.scope, Scope::fullRoot);
        // Each change carries the whole batch, the events of the other root included, so both hold
        // the highest id, 5.
        EXPECT_EQ(change.events, events);
        EXPECT_FALSE(change.resetsEventCursor);
        // The root's own path replaces the single file named by an event, because the list of
        // events can no longer be relied on as complete.
        EXPECT_EQ(change.reconciliationPaths(), std::vector<std::string>{change.root->path});
    }
    // After a wrap new ids start low again, so the stored cursor must be replaced; otherwise it
    // would refuse them for being smaller.
    const auto wrapped = LibraryMonitorService::changes({{base + "/lib", 1, F::eventIdsWrapped}}, {lib});
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_TRUE(wrapped[0].resetsEventCursor);
}

TEST(LibraryMonitorChanges, ScopeFollowsTheStrongestFlagOfTheRootsEvents) {
    const struct {
        std::uint32_t flags;
        Scope scope;
        // Whether the stream has to be started again. Of these flags only rootChanged asks for it;
        // a mount or unmount widens the scope without it.
        bool restart;
    } cases[] = {
        {F::itemCreated | F::itemIsFile, Scope::changedPaths, false},
        {F::itemModified | F::itemIsFile, Scope::changedPaths, false},
        {F::itemRenamed | F::itemIsFile, Scope::recursivePaths, false},
        {F::mustScanSubDirs, Scope::recursivePaths, false},
        {F::rootChanged, Scope::fullRoot, true},
        {F::mount, Scope::fullRoot, false},
        {F::unmount, Scope::fullRoot, false},
    };
    // Each case follows a plain creation with the flags under test, so the scope has to come from
    // the stronger of the two events. The first case, with two plain ones, stays at changedPaths.
    for (const auto& c : cases) {
        const auto changes = LibraryMonitorService::changes(
            {{base + "/lib/a.mp4", 1, F::itemCreated | F::itemIsFile}, {base + "/lib/b.mp4", 2, c.flags}}, {lib});
        ASSERT_EQ(changes.size(), 1u) << c.flags;
        EXPECT_EQ(changes[0].scope, c.scope) << c.flags;
        EXPECT_EQ(changes[0].requiresStreamRestart(), c.restart) << c.flags;
        EXPECT_EQ(changes[0].eventID(), 2u);
    }
}

TEST(LibraryMonitorChanges, NestedRootsOwnTheirOwnEventsAndChangesAreSortedByRootPath) {
    // The events arrive in the order other, sub, lib, while the changes are expected by root path.
    // x.mov lies below lib as well but goes only to the nested root.
    const auto changes = LibraryMonitorService::changes({{base + "/other/x.mp4", 1, F::itemCreated | F::itemIsFile},
                                                         {base + "/lib/sub/x.mov", 2, F::itemCreated | F::itemIsFile},
                                                         {base + "/lib/y.mov", 3, F::itemCreated | F::itemIsFile}},
                                                        {lib, sub, other});
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].root->id, "L");
    EXPECT_EQ(changes[0].reconciliationPaths(), std::vector<std::string>{base + "/lib/y.mov"});
    EXPECT_EQ(changes[1].root->id, "S");
    EXPECT_EQ(changes[1].reconciliationPaths(), std::vector<std::string>{base + "/lib/sub/x.mov"});
    EXPECT_EQ(changes[2].root->id, "O");
}

TEST(LibraryMonitorChanges, ReconciliationPathsDropCoveredRepeatedAndAttributeOnlyFolderPaths) {
    const std::string l = base + "/lib";
    // A created folder covers the file inside it, so /b drops /b/c.mov but keeps /bc.mov, which
    // only shares its first letters. A rename that does not say whether it concerns a file or a
    // folder asks for the parent folder, /d for /d/e.mp4; with the kind given, the path itself is
    // enough.
    const struct {
        std::vector<LibraryMonitorEvent> events;
        std::vector<std::string> paths;
    } cases[] = {
        {{{l + "/b", 1, F::itemCreated | F::itemIsDir}, {l + "/b/c.mov", 2, F::itemCreated | F::itemIsFile}}, {l + "/b"}},
        {{{l + "/b", 1, F::itemCreated | F::itemIsDir}, {l + "/bc.mov", 2, F::itemCreated | F::itemIsFile}},
         {l + "/b", l + "/bc.mov"}},
        {{{l + "/a.mp4", 1, F::itemCreated | F::itemIsFile}, {l + "/a.mp4", 2, F::itemModified | F::itemIsFile}}, {l + "/a.mp4"}},
        {{{l + "/d", 1, F::itemInodeMetaMod | F::itemIsDir}}, {}},
        {{{l + "/d/e.mp4", 1, F::itemRenamed}}, {l + "/d"}},
        {{{l + "/d/e.mp4", 1, F::itemRenamed | F::itemIsFile}}, {l + "/d/e.mp4"}},
        {{{l + "/d", 1, F::itemRenamed | F::itemIsDir}}, {l + "/d"}},
    };
    for (const auto& c : cases) {
        const auto changes = LibraryMonitorService::changes(c.events, {lib});
        // An attribute change on a folder gives no paths to look at, yet it still yields a change
        // that carries its event id.
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].reconciliationPaths(), c.paths) << c.events.front().path;
    }
    // A change without events has id 0, which the store takes as no cursor to record.
    EXPECT_EQ(LibraryMonitorChange{}.eventID(), 0u);
}

// A change that failed and the next one of its root, reconciled as one: every path of both, the
// cursor of the later, the wider scope; after a cursor reset the whole root.
TEST(LibraryMonitorChanges, AFailedChangeFollowedByTheNextOneCoversBoth) {
    const LibraryMonitorChange failed{lib, {{base + "/lib/a.mp4", 7, F::itemCreated | F::itemIsFile}}, Scope::changedPaths, false};
    const LibraryMonitorChange next{lib, {{base + "/lib/new", 9, F::itemCreated | F::itemIsDir | F::itemRenamed}},
                                    Scope::recursivePaths, false};
    // The result spans both changes: the later id 9, the wider scope and the paths of each, so
    // a.mp4 is not forgotten when the cursor moves past event 7.
    const auto combined = failed.followedBy(next);
    EXPECT_EQ(combined.eventID(), 9u);
    EXPECT_EQ(combined.scope, Scope::recursivePaths);
    EXPECT_FALSE(combined.resetsEventCursor);
    EXPECT_EQ(combined.reconciliationPaths(), (std::vector<std::string>{base + "/lib/a.mp4", base + "/lib/new"}));
    // The other order keeps the wider scope too.
    EXPECT_EQ(next.followedBy(failed).scope, Scope::recursivePaths);

    // Its id 2 is lower than the failed change's 7, so taking the larger of the two ids would be
    // wrong after a reset.
    const LibraryMonitorChange reset{lib, {{base + "/lib", 2, F::eventIdsWrapped}}, Scope::fullRoot, true};
    const auto afterReset = failed.followedBy(reset);
    EXPECT_EQ(afterReset.eventID(), 2u) << "the reset's ids begin anew";
    EXPECT_TRUE(afterReset.resetsEventCursor);
    // The root's path covers a.mp4 from the failed change, so that file is still looked at.
    EXPECT_EQ(afterReset.reconciliationPaths(), std::vector<std::string>{lib.path});
}
