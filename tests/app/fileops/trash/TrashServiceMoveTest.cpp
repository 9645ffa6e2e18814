/*
 * Runs files and folders through the trash service and compares three accounts of the outcome: the
 * result or exception, the stored receipt, and what is on disk. The fixture tests use a plain
 * folder as the trash, so a hook can change the disk, ask for a quit or fail while a run is under
 * way; the last tests let the service use its default trash. A selection is usually prepared first
 * and then moved, and a stopped run arrives as a BatchFailure that carries what was completed, the
 * item it stopped at and the underlying error. Receipts hold a batch's "pending" entries ahead of
 * its "moved" entries, so their exact order is part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stop_token>
#include <stdexcept>
#include <string>

#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/transfer/CleanupDestinationResolver.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "core/base/ErrorDescription.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"
#include "support/FileSizeLimit.hpp"
#include "support/PrivateMounts.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Journal = CleanupOperationJournal;

// A trash that is a plain folder: each item is renamed into it and its new place returned. A hook
// runs before each move, and an item can be made to fail.
struct FolderTrash {
    // Must exist before the first move and lie on the same file system as the items, because a
    // rename neither creates folders nor crosses file systems.
    fs::path folder;
    // Runs inside the trash operation, before the rename. An exception thrown here therefore
    // counts as the trash failing on that item, which stays in place unless the hook moved it
    // itself.
    std::function<void(const FileURL&)> beforeMove;
    // Compared with the last path component alone. The empty default matches no named file, so
    // nothing is refused until a test sets it.
    std::string failOn;
    // Names in the order they were moved. A name is added after its rename succeeded, so a refused
    // item does not appear.
    std::vector<std::string> moved;

    // The returned function keeps a pointer to this object, so the object must outlive the service
    // and stay where it is. Its fields are read at each call, which lets a test set the hook or
    // the refused name after a service was made.
    TrashService::TrashItem operation() {
        return [this](const FileURL& item) -> std::optional<FileURL> {
            if (beforeMove) beforeMove(item);
            if (item.lastPathComponent() == failOn) throw std::runtime_error("the trash refused " + failOn);
            // The target uses the name without its folder, so two files with the same name share
            // one target and the later rename replaces the earlier file. Tests that look into the
            // trash afterwards need distinct names.
            const fs::path target = folder / item.lastPathComponent();
            fs::rename(item.fsPath(), target);
            moved.push_back(item.lastPathComponent());
            // The returned place becomes the destination in the receipt's "moved" entry. Tests see
            // it as the ">" at the end of an entry state.
            return FileURL::fromPath(target, item.isDirectory());
        };
    }
};

struct TrashServiceMoving : testing::Test {
    test::CleanupTree tree;
    FolderTrash trash;
    // Built from the tree, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    FileURL receipts = tree.url("Receipts", true);

    TrashServiceMoving() {
        trash.folder = tree / "Trash";
        fs::create_directories(trash.folder);
    }
    // A new service for each call, over the same receipts folder and trash. Preparing and moving
    // thus use different service objects, and what links them is the PreparedSelection passed by
    // the test.
    TrashService service() { return TrashService(receipts, trash.operation()); }

    // Catches BatchFailure alone and returns a copy. Another kind of exception passes through and
    // fails the test, so callers also check that the error was wrapped.
    BatchFailure moveFailure(const PreparedSelection& selection) {
        try {
            service().movePreparedCleanupSelection(selection);
        } catch (const BatchFailure& failure) {
            return failure;
        }
        // The fatal FAIL() needs a function returning void, so the failure is recorded without
        // stopping and a blank BatchFailure is returned to the caller.
        ADD_FAILURE() << "the move did not stop";
        return BatchFailure({}, {}, nullptr);
    }
};

std::string name(const FileURL& url) { return url.lastPathComponent(); }

std::vector<std::string> names(const std::vector<FileURL>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(name(url));
    return out;
}


TEST_F(TrashServiceMoving, MovesFilesThenFoldersWithAReceipt) {
    const auto b = tree.file("b.mov");
    const auto a = tree.file("a.mov");
    const auto inFolder = tree.file("Whole/c.mov");
    const auto keeper = tree.file("Keep/keeper.mov");
    // The files are given as b, a and must move as a, b, with the folder last. The file inside
    // "Whole" travels with its folder, so it gets no move, no result URL and no receipt entry of
    // its own.
    const auto prepared = service().prepareCleanupSelection(test::expectations({b, a, inFolder}), {tree.url("Whole")},
                                                            {}, {test::keeping({a, b, inFolder}, {keeper})});
    const auto result = service().movePreparedCleanupSelection(prepared);

    EXPECT_EQ(trash.moved, (std::vector<std::string>{"a.mov", "b.mov", "Whole"}));
    EXPECT_EQ(names(result.assetURLs), (std::vector<std::string>{"a.mov", "b.mov"}));
    EXPECT_EQ(names(result.folderURLs), (std::vector<std::string>{"Whole"}));
    ASSERT_TRUE(result.receiptURL);
    EXPECT_EQ(result.receiptURL->deletingLastPathComponent().path(), receipts.path());
    EXPECT_EQ(test::entryStates(test::storedReceipt(*result.receiptURL)),
              (std::vector<std::string>{"pending:a.mov", "pending:b.mov", "pending:Whole", "moved:a.mov>",
                                        "moved:b.mov>", "moved:Whole>"}));
    // The folder moves last, so the last entry is its "moved" entry, and its destination must be
    // the place the trash returned.
    EXPECT_EQ(test::storedReceipt(*result.receiptURL).entries.back().destination, (tree / "Trash/Whole").string());
    EXPECT_TRUE(fs::exists(keeper.fsPath()));
}

TEST_F(TrashServiceMoving, AnEmptySelectionStillLeavesAReceipt) {
    tree.file("Downgraded/a.mov");
    tree.file("Downgraded/other.txt");
    const auto selected = tree.url("Downgraded/a.mov");
    // The folder holds files that the selection does not list, so it is downgraded instead of
    // moving whole. With no files selected either, nothing is left to move.
    const auto prepared = service().prepareCleanupSelection({}, {tree.url("Downgraded")}, {}, {});
    const auto result = service().movePreparedCleanupSelection(prepared);
    EXPECT_TRUE(result.assetURLs.empty() && result.folderURLs.empty());
    EXPECT_EQ(result.downgradedFolderURLs.size(), 1u);
    ASSERT_TRUE(result.receiptURL);
    EXPECT_TRUE(test::storedReceipt(*result.receiptURL).entries.empty());
    EXPECT_TRUE(fs::exists(selected.fsPath()));
}

TEST_F(TrashServiceMoving, StopsAtTheFirstFailureAndReportsWhatMoved) {
    const auto files = std::vector{tree.file("a.mov"), tree.file("b.mov"), tree.file("c.mov")};
    trash.failOn = "b.mov";
    const auto failure = moveFailure(service().prepareCleanupSelection(test::expectations(files), {}, {}, {}));
    EXPECT_EQ(names(failure.completed().assetURLs), (std::vector<std::string>{"a.mov"}));
    EXPECT_EQ(name(failure.failedURL()), "b.mov");
    // The batch failure passes on the message of the underlying error unchanged.
    EXPECT_STREQ(failure.what(), "the trash refused b.mov");
    EXPECT_EQ(trash.moved, (std::vector<std::string>{"a.mov"}));
    EXPECT_TRUE(fs::exists(files[2].fsPath())) << "later items are not attempted";
    // The whole batch was pending before its first move; only a.mov is recorded as moved.
    EXPECT_EQ(test::entryStates(test::storedReceipt(*failure.completed().receiptURL)),
              (std::vector<std::string>{"pending:a.mov", "pending:b.mov", "pending:c.mov", "moved:a.mov>"}));
}

// A quit asked while an item moves lets that item finish and stops the run before the next one.
TEST_F(TrashServiceMoving, AQuitStopsTheRunBetweenWholeItemsAndKeepsWhatMovedRecorded) {
    const auto files = std::vector{tree.file("a.mov"), tree.file("b.mov"), tree.file("c.mov"), tree.file("d.mov")};
    const auto prepared = service().prepareCleanupSelection(test::expectations(files), {}, {}, {});
    std::stop_source quit;
    trash.beforeMove = [&](const FileURL& item) {
        // The stop is asked before b.mov is renamed, yet b.mov must still move: the request is
        // noticed before the next item, not in the middle of this one.
        if (name(item) == "b.mov") quit.request_stop();
    };
    // The scope makes the quit token the current one for the code below, so it has to be in place
    // before the run starts and last until it ends.
    const cancellation::Scope scope(quit.get_token());
    const auto failure = moveFailure(prepared);

    EXPECT_EQ(names(failure.completed().assetURLs), (std::vector<std::string>{"a.mov", "b.mov"}));
    EXPECT_EQ(name(failure.failedURL()), "c.mov") << "the first item that stayed";
    // The quit is told apart from a real failure by its underlying type, since both arrive as a
    // BatchFailure.
    EXPECT_THROW(std::rethrow_exception(failure.underlying()), CancellationError);
    EXPECT_EQ(trash.moved, (std::vector<std::string>{"a.mov", "b.mov"}));
    EXPECT_TRUE(fs::exists(files[2].fsPath()) && fs::exists(files[3].fsPath()));
    EXPECT_EQ(test::entryStates(test::storedReceipt(*failure.completed().receiptURL)),
              (std::vector<std::string>{"pending:a.mov", "pending:b.mov", "pending:c.mov", "pending:d.mov",
                                        "moved:a.mov>", "moved:b.mov>"}));
}

TEST_F(TrashServiceMoving, AFirstItemThatFailsItsCheckLeavesAnEmptyReceipt) {
    const auto a = tree.file("a.mov");
    try {
        // The file changed right before its own check.
        service().moveToTrash({a}, {}, [&](const FileURL& item) {
            std::ofstream(item.fsPath(), std::ios::app) << "changed";
            // A throwing check stops the run before this item is touched. The first item's check
            // comes before the batch's pending entries are written, which is why the receipt
            // exists but is empty.
            throw TrashError::selectedItemChanged(item);
        });
        FAIL() << "moved";
    } catch (const BatchFailure& failure) {
        EXPECT_TRUE(failure.completed().assetURLs.empty());
        ASSERT_TRUE(failure.completed().receiptURL);
        EXPECT_TRUE(test::storedReceipt(*failure.completed().receiptURL).entries.empty());
    }
    EXPECT_TRUE(fs::exists(a.fsPath()));
}

TEST_F(TrashServiceMoving, TheLastKeptCopyDeletedMidRunStopsTheRun) {
    const auto a1 = tree.file("a1.mov");
    const auto b1 = tree.file("b1.mov");
    const auto c1 = tree.file("c1.mov");
    const auto keeperB = tree.file("Keep/keeperB.mov");
    const auto keeperOther = tree.file("Keep/keeperOther.mov");
    const auto prepared = service().prepareCleanupSelection(
        test::expectations({a1, b1, c1}), {}, {},
        {test::keeping({a1, c1}, {keeperOther}), test::keeping({b1}, {keeperB})});
    // While a1 moves, someone deletes the only kept copy of b1's group.
    trash.beforeMove = [&](const FileURL& item) {
        // By now b1 has passed the check at preparation. Removing its keeper here shows that kept
        // copies are checked again before b1's own turn; without that second check its last copy
        // would go to the trash.
        if (name(item) == "a1.mov") fs::remove(keeperB.fsPath());
    };
    const auto failure = moveFailure(prepared);
    EXPECT_EQ(name(failure.failedURL()), "b1.mov");
    EXPECT_EQ(names(failure.completed().assetURLs), (std::vector<std::string>{"a1.mov"}));
    try {
        std::rethrow_exception(failure.underlying());
    } catch (const TrashError& error) {
        EXPECT_EQ(error.kind(), TrashError::Kind::retainedCopyUnavailable);
    }
    EXPECT_TRUE(fs::exists(b1.fsPath()));
    EXPECT_TRUE(fs::exists(c1.fsPath())) << "later items of other groups are not attempted";
}

TEST_F(TrashServiceMoving, AHardLinkElsewhereIsAKeptCopy) {
    const auto selected = tree.file("Movies/clip.mov");
    tree.folder("Backup");
    // Both names lead to the same inode, but they are separate directory entries: moving one away
    // leaves the other with the content. Comparing file identity alone would wrongly reject this
    // keeper.
    fs::create_hard_link(selected.fsPath(), tree / "Backup/clip.mov");
    const auto keeper = tree.url("Backup/clip.mov");
    const auto prepared = service().prepareCleanupSelection({test::expectation(selected)}, {}, {},
                                                            {test::keeping({selected}, {keeper})});
    const auto result = service().movePreparedCleanupSelection(prepared);
    EXPECT_EQ(names(result.assetURLs), (std::vector<std::string>{"clip.mov"}));
    // The test files hold "video" followed by the path they were created under, so the link must
    // still read "Movies" although it lies in "Backup".
    EXPECT_EQ(test::readFile(keeper.fsPath()), "videoMovies/clip.mov");
}

TEST_F(TrashServiceMoving, TheSameFileThroughABindMountIsNoKeptCopy) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const auto selected = tree.file("Movies/clip.mov");
    const auto other = tree.file("Movies/a-other.mov");
    const auto otherKeeper = tree.file("Keep/other.mov");
    test::BindMount bind(tree / "Movies", tree / "Mirror");
    // The same directory entry under a second path. Once the clip moves, this path loses it too,
    // so unlike a hard link it cannot count as a kept copy.
    const auto sameEntry = tree.url("Mirror/clip.mov");
    const auto checks = std::vector{test::keeping({selected}, {sameEntry}), test::keeping({other}, {otherKeeper})};

    // Seen at preparation already.
    EXPECT_THROW(service().prepareCleanupSelection(test::expectations({selected, other}), {}, {}, checks), TrashError);
    // And right before the item moves: the run stops before it.
    try {
        // Calls the move directly with the check as its callback, to get past the refusal at
        // preparation. The other file has a real keeper and goes first, so the run must get
        // through one item and stop at the clip.
        service().moveToTrash({other, selected}, {}, [&](const FileURL& item) { service().validateRetainedCopies(checks, item); });
        FAIL() << "moved the only copy";
    } catch (const BatchFailure& failure) {
        EXPECT_EQ(name(failure.failedURL()), "clip.mov");
        EXPECT_EQ(names(failure.completed().assetURLs), (std::vector<std::string>{"a-other.mov"}));
    }
    EXPECT_TRUE(fs::exists(selected.fsPath()));
    // A folder moving whole that holds the kept copy (seen through the mount) is refused too.
    EXPECT_THROW(service().validateRetainedCopies({test::keeping({selected}, {sameEntry})}, tree.url("Movies", true)),
                 TrashError);
}

TEST_F(TrashServiceMoving, AFolderThatGainsAFileBeforeItsTurnIsNotMoved) {
    const auto a = tree.file("a.mov");
    const auto inside = tree.file("Whole/in.mov");
    const auto prepared = service().prepareCleanupSelection(test::expectations({a, inside}), {tree.url("Whole")}, {}, {});
    trash.beforeMove = [&](const FileURL& item) {
        // The folder was complete when prepared. Its content has to be compared again at its turn,
        // or this unselected file would go to the trash with it.
        if (name(item) == "a.mov") tree.write("Whole/late arrival.mov", "new");
    };
    const auto failure = moveFailure(prepared);
    EXPECT_EQ(name(failure.failedURL()), "Whole");
    EXPECT_EQ(describeError(failure.underlying()), TrashError::folderUnavailable("Whole").what());
    EXPECT_TRUE(fs::exists(tree / "Whole/late arrival.mov"));
}

TEST_F(TrashServiceMoving, LargeRunsWriteTheReceiptInBatches) {
    std::vector<FileURL> files;
    // Starting at 1000 keeps the names at four digits, so their text order equals their number
    // order; the last of the 130 is 1129.
    for (int i = 0; i < 130; ++i) files.push_back(tree.file("Many/" + std::to_string(1000 + i) + ".mov"));
    const auto result = service().moveToTrash(files, {}, {});
    EXPECT_EQ(result.assetURLs.size(), 130u);
    const auto receipt = test::storedReceipt(*result.receiptURL);
    ASSERT_EQ(receipt.entries.size(), 260u);
    // 64 pending, 64 moved, 64 pending, 64 moved, 2 pending, 2 moved.
    const std::pair<std::size_t, std::string> runs[] = {{0, "pending"}, {64, "moved"}, {128, "pending"},
                                                        {192, "moved"}, {256, "pending"}, {258, "moved"}};
    // Batches hold up to 64 items, and each takes twice its size in entries: 130 items give 64 +
    // 64 + 2, so the batches start at entries 0, 128 and 256, and their moved halves at 64, 192
    // and 258.
    for (const auto& [start, state] : runs) EXPECT_EQ(receipt.entries[start].state, state) << start;
    EXPECT_EQ(receipt.entries[63].state, "pending");
    EXPECT_EQ(receipt.entries[255].state, "moved");
    EXPECT_EQ(FileURL(receipt.entries[259].source).lastPathComponent(), "1129.mov");
}

// The only receipt file in `folder`.
fs::path onlyReceipt(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    // Also catches a leftover temporary file beside the receipt, which would make the count 2.
    // With no file at all an empty path is returned, so that front() is not called on an empty
    // vector.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? fs::path() : files.front();
}

// A receipt write that fails part way (here at a file size limit, as on a disk that fills) left the
// receipt torn: it no longer parsed. It must keep its previous version, and the items it could not
// record must not move.
TEST_F(TrashServiceMoving, AReceiptThatCannotGrowStopsTheRunBeforeTheItemsItCannotRecord) {
    std::vector<FileURL> files;
    // 70 files make one full batch of 64 and a second of 6, so files[64] is the first item of the
    // second batch. Its check runs before that batch's pending entries are written, which is the
    // moment the limit must be in place.
    for (int i = 0; i < 70; ++i) files.push_back(tree.file("Many/" + std::to_string(1000 + i) + ".mov"));
    // Optional so that the limit can start in the middle of the run and be lifted before the
    // receipt is read back.
    std::optional<test::FileSizeLimit> limit;
    try {
        service().moveToTrash(files, {}, [&](const FileURL& item) {
            // Room for a few more bytes, not for the second batch.
            if (item == files[64]) limit.emplace(fs::file_size(onlyReceipt(receipts.fsPath())) + 100);
        });
        ADD_FAILURE() << "the run did not stop";
    } catch (const BatchFailure& failure) {
        limit.reset();
        EXPECT_EQ(failure.completed().assetURLs, std::vector(files.begin(), files.begin() + 64));
        EXPECT_EQ(failure.failedURL(), files[64]);
    }
    // Covers the path on which the run did not stop; after the catch block it has nothing left to
    // do.
    limit.reset();
    const auto receipt = test::storedReceipt(FileURL::fromPath(onlyReceipt(receipts.fsPath())));
    ASSERT_EQ(receipt.entries.size(), 128u) << "the first batch, pending then moved";
    EXPECT_EQ(receipt.entries.back().state, "moved");
    EXPECT_EQ(trash.moved.size(), 64u);
    for (std::size_t i = 64; i < files.size(); ++i) EXPECT_TRUE(fs::exists(files[i].fsPath())) << i;
}

// The trash's disk is full: the run stops at that item with a message that says so (not the raw
// file-system error), and the report and the receipt list what moved, the item too when it stayed in
// the trash without its record.
TEST_F(TrashServiceMoving, AFullTrashDiskStopsTheRunWithItsOwnMessage) {
    struct Case {
        const char* name;
        // Called from the hook for the second file and throws in each case, so the folder trash's
        // own rename is not reached for that file.
        std::function<void(const FileURL&, const fs::path& trashFolder)> fail;
        // Whether the failed item has left its place. It decides if the report and the receipt
        // must list that item as moved.
        bool inTrash;
    };
    const Case cases[] = {
        {"the trash refused it", [](const FileURL&, const fs::path&) {
             throw TrashOperationError("Error trashing file: No space left on device", 12, false, true);
         }, false},
        {"a file-system error", [](const FileURL& item, const fs::path&) {
             throw fs::filesystem_error("write", item.fsPath(), std::make_error_code(std::errc::no_space_on_device));
         }, false},
        {"left in the trash without its record", [](const FileURL& item, const fs::path& trashFolder) {
             // Moves the item itself and then throws, so the operation fails although the file is
             // already in the trash. Reporting it as unmoved would send the user looking in the
             // wrong place.
             fs::rename(item.fsPath(), trashFolder / item.lastPathComponent());
             throw TrashOperationError("The trash record could not be written", 12, false, true, true);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto files = std::vector{tree.file(std::string(c.name) + "/a.mov"), tree.file(std::string(c.name) + "/b.mov"),
                                       tree.file(std::string(c.name) + "/c.mov")};
        // The hook refers to this round's files and case, so it is set anew in each round before
        // the move.
        trash.beforeMove = [&](const FileURL& item) {
            if (item == files[1]) c.fail(item, trash.folder);
        };
        const auto failure = moveFailure(service().prepareCleanupSelection(test::expectations(files), {}, {}, {}));
        EXPECT_EQ(failure.failedURL(), files[1]);
        EXPECT_EQ(std::string(failure.what()), TrashError::trashDiskFull(files[1]).what());
        EXPECT_NE(std::string(failure.what()).find("The disk holding the Trash is full"), std::string::npos);
        const auto moved = c.inTrash ? std::vector{files[0], files[1]} : std::vector{files[0]};
        EXPECT_EQ(failure.completed().assetURLs, moved);
        EXPECT_EQ(fs::exists(files[1].fsPath()), !c.inTrash);
        EXPECT_TRUE(fs::exists(files[2].fsPath()));
        std::vector<std::string> expected = {"pending:a.mov", "pending:b.mov", "pending:c.mov", "moved:a.mov>"};
        // No ">" here: the operation ended in an exception, so it returned no destination for the
        // receipt.
        if (c.inTrash) expected.push_back("moved:b.mov");
        EXPECT_EQ(test::entryStates(test::storedReceipt(*failure.completed().receiptURL)), expected);
    }
}

TEST(TrashServiceMove, ScannedAssetsLandInTheFreedesktopTrashOfTheSandbox) {
    test::CleanupTree tree;
    const auto clip = tree.file("Trip/clip one.mov");
    const auto keeper = tree.file("Keep/clip one.mov");
    VideoAsset asset;
    asset.url = clip;
    asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(clip);
    VideoAsset unscanned;
    // Has no identity snapshot, so the service cannot tell whether the file is still the one that
    // was scanned.
    unscanned.url = tree.file("Trip/unscanned.mov");

    const TrashService service(tree.url("Receipts", true));
    try {
        // One asset without a snapshot refuses the whole call, even though the good asset comes
        // first. The error is a plain TrashError, not a BatchFailure, because no run has begun.
        service.moveToTrash({asset, unscanned}, {});
        FAIL() << "moved an asset without a scan identity";
    } catch (const TrashError& error) {
        EXPECT_EQ(error.kind(), TrashError::Kind::scanIdentityUnavailable);
    }
    EXPECT_TRUE(fs::exists(clip.fsPath()));

    service.moveToTrash({asset}, {test::keeping({clip}, {keeper})});
    const fs::path trash = containerPaths::homeTrash();
    // The checks below are meaningful only if the home Trash resolves inside the sandbox;
    // otherwise they would look into some other Trash.
    ASSERT_TRUE(trash.string().starts_with(test::sandboxRoot().string()));
    EXPECT_FALSE(fs::exists(clip.fsPath()));
    EXPECT_EQ(test::readFile(trash / "files/clip one.mov"), "videoTrip/clip one.mov");
    EXPECT_TRUE(fs::exists(trash / "info/clip one.mov.trashinfo"));
    std::vector<fs::path> receiptFiles;
    for (const auto& entry : fs::directory_iterator(tree / "Receipts")) receiptFiles.push_back(entry.path());
    // Exactly one, for the second call: the refused call before it must not have left a receipt.
    ASSERT_EQ(receiptFiles.size(), 1u);
    const auto receipt = test::storedReceipt(FileURL::fromPath(receiptFiles[0]));
    EXPECT_EQ(test::entryStates(receipt), (std::vector<std::string>{"pending:clip one.mov", "moved:clip one.mov"}))
        << "the trash reports no destination";
}

TEST(TrashServiceMove, ANameThatIsNotUtf8MovesLikeAnyOther) {
    test::CleanupTree tree;
    // Names of this run only: the sandbox's Trash is shared by the whole test program.
    const std::string run = tree.path().filename().string();
    // The byte 0xFF cannot occur in valid UTF-8. That file is placed between two ordinary ones, so
    // a run that stops at it would leave the last one behind.
    const std::vector<FileURL> clips = {tree.file("Trip/" + run + " a.mov"), tree.file("Trip/" + run + " \xFF.mov"),
                                        tree.file("Trip/" + run + " z.mov")};
    const TrashService service(tree.url("Receipts", true));
    const auto result = service.movePreparedCleanupSelection(
        service.prepareCleanupSelection(test::expectations(clips), {}, {}, {}));
    EXPECT_EQ(result.assetURLs.size(), 3u) << "every file moved";
    const fs::path trash = containerPaths::homeTrash();
    ASSERT_TRUE(trash.string().starts_with(test::sandboxRoot().string()));
    for (const auto& clip : clips) {
        EXPECT_FALSE(fs::exists(clip.fsPath())) << clip.path();
        EXPECT_EQ(test::readFile(trash / "files" / clip.lastPathComponent()), "video" + ("Trip/" + clip.lastPathComponent()));
    }
    const auto receipt = test::storedReceipt(*result.receiptURL);
    std::vector<std::string> moved;
    for (const auto& entry : receipt.entries) {
        // Each file has a pending and a moved entry; without this test its name would be listed
        // twice.
        if (entry.state == Journal::kMoved) moved.push_back(FileURL(entry.source).lastPathComponent());
    }
    // Strings compare as unsigned bytes, so 0xFF comes after "z" and that name is expected last,
    // whatever order the files moved in.
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{run + " a.mov", run + " z.mov", run + " \xFF.mov"}))
        << "recorded byte for byte";
}

TEST(TrashServiceMove, ALongNameNeverStopsTheRun) {
    test::CleanupTree tree;
    // 250 bytes, first in the order of moving; the file after it must move too.
    const std::string run = tree.path().filename().string();
    // The filling brings the name to 250 bytes: a run name of 20 bytes gets 226 letters, and 20 +
    // 226 + 4 for ".mov" is 250. The run name must not exceed 246 bytes, or the unsigned
    // subtraction wraps. A record name would add the 10 bytes of ".trashinfo", giving 260, over
    // the usual limit of 255 bytes for a file name.
    const std::string longName = run + std::string(246 - run.size(), 'a') + ".mov";
    const std::vector<FileURL> clips = {tree.file("Trip/" + longName), tree.file("Trip/" + run + "z.mov")};
    const TrashService service(tree.url("Receipts", true));
    const auto result = service.movePreparedCleanupSelection(
        service.prepareCleanupSelection(test::expectations(clips), {}, {}, {}));
    EXPECT_EQ(result.assetURLs, clips);
    EXPECT_TRUE(fs::is_empty(tree / "Trip"));
    EXPECT_EQ(test::entryStates(test::storedReceipt(*result.receiptURL)),
              (std::vector<std::string>{"pending:" + longName, "pending:" + run + "z.mov", "moved:" + longName,
                                        "moved:" + run + "z.mov"}))
        << "recorded under its own name";
    const fs::path trash = containerPaths::homeTrash();
    std::vector<std::string> contents;
    for (const auto& entry : fs::directory_iterator(trash / "info")) {
        // The record is found by its content, since its file name may differ from the item's. The
        // line breaks on both sides match the whole line, not a longer path with the same start.
        // The path is compared as it stands, so it must contain nothing that a record would
        // percent-encode.
        if (test::readFile(entry.path()).find("\nPath=" + clips[0].path() + "\n") == std::string::npos) continue;
        // The stem drops just ".trashinfo", which leaves the name that the item has in the "files"
        // folder.
        contents.push_back(test::readFile(trash / "files" / entry.path().stem()));
    }
    EXPECT_EQ(contents, std::vector<std::string>{"videoTrip/" + longName}) << "its record keeps its own name";
}

TEST(TrashServiceMove, AVolumeWithoutTrashIsRecognisedAfterTheMoveFails) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::CleanupTree tree;
    test::ScratchVolume volume(tree / "Volume");
    std::ofstream(volume.path() / "clip.mov") << "x";
    const FileURL clip = FileURL::fromPath(volume.path() / "clip.mov");
    const TrashService service(tree.url("Receipts", true));
    try {
        service.movePreparedCleanupSelection(service.prepareCleanupSelection({test::expectation(clip)}, {}, {}, {}));
        FAIL() << "trashed on a volume without a trash";
    } catch (const BatchFailure& failure) {
        // The current exception is the BatchFailure itself, so the resolver has to look through it
        // to the underlying error to recognise that the volume has no trash.
        EXPECT_TRUE(CleanupDestinationResolver::isTrashUnavailable(std::current_exception()));
        EXPECT_TRUE(failure.completed().assetURLs.empty());
        // The pending entry was written before the attempt, and no moved entry follows it: the
        // receipt shows a move that was planned and did not happen.
        EXPECT_EQ(test::entryStates(test::storedReceipt(*failure.completed().receiptURL)),
                  (std::vector<std::string>{"pending:clip.mov"}));
    }
    EXPECT_TRUE(fs::exists(clip.fsPath()));
}

} // namespace
} // namespace veradon
