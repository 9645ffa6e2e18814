/*
 * Runs the cleanup transfer on real files in temporary trees and checks what is left on disk, in
 * the stored receipt, in the marker of the collection folder and in the failure thrown. A typical
 * test makes files, turns them into a prepared selection through TrashService, calls move, and
 * compares the outcome with the paths the selection holds. Callbacks handed to the service force
 * the copy path, fail an operation, ask for a quit or change files at a chosen moment of the run.
 * Selections have to be prepared before the change under test, since move compares the files with
 * what was recorded then. The later tests add a second account or mounted scratch volumes to reach
 * cases one account on one disk can't produce.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <stop_token>
#include <string>

#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/FolderFixtures.hpp"
#include "app/fileops/transfer/CleanupDestinationResolver.hpp"
#include "app/fileops/transfer/CleanupTransferService.hpp"
#include "app/fileops/transfer/TransferError.hpp"
#include "app/fileops/trash/TrashError.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "core/base/ErrorDescription.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/io/ItemCopy.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/files/io/ItemMove.hpp"
#include "support/PrivateMounts.hpp"
#include "support/UnprivilegedRun.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Journal = CleanupOperationJournal;

// Turns the exception of a stopped run into a value the tests can inspect. Another exception type
// passes through and fails the test by itself. The function returns a value, so gtest's ASSERT
// macros can't be used in it: a run that does not stop is recorded as a failure, and an empty
// CleanupTransferFailure with a null underlying error goes back to the caller.
CleanupTransferFailure transferFailure(const CleanupTransferService& transfer, const PreparedSelection& selection,
                                       const CleanupDestination& destination) {
    try {
        transfer.move(selection, destination);
    } catch (const CleanupTransferFailure& f) {
        return f;
    }
    ADD_FAILURE() << "the transfer did not stop";
    return CleanupTransferFailure({}, std::nullopt, nullptr);
}

// The tree has to stay the first member: the defaults file and the receipts URL are built from it,
// and members are initialised in the order they are declared. It is also destroyed last, after the
// defaults that live in a file inside it.
struct CleanupTransfer : testing::Test {
    test::CleanupTree tree;
    DefaultsSuite defaults{tree / "defaults.json"};
    // Names the receipts folder without making it, which lets a test take its absence as proof
    // that no receipt was begun.
    FileURL receipts = tree.url("Receipts", true);

    // Records the state of the files at the moment of the call. An edit made after it counts as a
    // change since the scan, so tests that want a refusal edit after preparing and the others
    // leave the files alone.
    PreparedSelection prepare(const std::vector<FileURL>& files, const std::vector<FileURL>& folders = {},
                              const std::vector<RetentionCheck>& checks = {}) {
        return TrashService().prepareCleanupSelection(test::expectations(files), folders, {}, checks);
    }
    // Puts the two most used callbacks at their places in the constructor. As the tests use it,
    // the arguments are the receipts folder, the defaults, the same-volume answer, the move, the
    // copy, a call right before an original is removed, and a call right after a collection folder
    // is made. Empty callbacks leave the service to its own behaviour.
    CleanupTransferService service(CleanupTransferService::SameVolume sameVolume = {},
                                   CleanupTransferService::ItemOperation copy = {}) {
        return CleanupTransferService(receipts, defaults, std::move(sameVolume), {}, std::move(copy));
    }
    CleanupTransferFailure failure(const CleanupTransferService& transfer, const PreparedSelection& selection,
                                   const CleanupDestination& destination) {
        return transferFailure(transfer, selection, destination);
    }
};

std::string describe(const std::exception_ptr& error) { return describeError(error); }

// The place of a moved file inside its collection folder.
fs::path placeIn(const FileURL& collection, const FileURL& file) {
    // relative_path() drops the leading slash; without that, joining an absolute path would
    // discard the collection part altogether. With a collection /d/Veradon-X and a file
    // /t/Movies/a.mov the result is /d/Veradon-X/files/t/Movies/a.mov.
    return collection.fsPath() / "files" / fs::path(file.path()).relative_path();
}


// Follows one ordinary run through all its traces: the files, the receipt, the marker and the
// defaults list. The two files come from different folders, so the test also shows that one
// destination gets one collection folder with both former paths below it.
TEST_F(CleanupTransfer, MovesIntoOneMarkedCollectionFolderKeepingTheFormerPaths) {
    const auto a = tree.file("Movies/Trip/a.mov");
    const auto b = tree.file("Other/b.mov");
    const auto keeper = tree.file("Keep/a.mov");
    const auto destination = tree.folder("Backup/Keep");
    const auto selection = prepare({a, b}, {}, {test::keeping({a}, {keeper})});
    // The inode number is taken before the move because a rename within one file system keeps it,
    // while a copy would get a new one. Comparing it afterwards tells the two apart even though
    // the content would be equal.
    struct stat before {};
    ASSERT_EQ(::stat(selection.requestedAssets[0].url.path().c_str(), &before), 0);

    const auto result = service().move(selection, CleanupDestination::folder(destination));
    ASSERT_EQ(result.collectionURLs.size(), 1u);
    const FileURL& collection = result.collectionURLs[0];
    EXPECT_TRUE(std::regex_match(collection.lastPathComponent(), std::regex("Veradon-[0-9A-F-]{36}")));
    EXPECT_EQ(collection.deletingLastPathComponent().path(), destination.path());
    EXPECT_EQ(result.movedAssetURLs.size(), 2u);
    // The paths come from the selection and not from a and b, since the place inside the
    // collection is built from the path the selection holds.
    for (const auto& asset : selection.requestedAssets) {
        EXPECT_FALSE(fs::exists(asset.url.fsPath()));
        EXPECT_TRUE(fs::exists(placeIn(collection, asset.url))) << placeIn(collection, asset.url);
    }
    struct stat after {};
    ASSERT_EQ(::stat(placeIn(collection, selection.requestedAssets[0].url).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "renamed on one volume, not copied";

    const auto receipt = test::storedReceipt(*result.receiptURL);
    // Both pending entries stand before the first moved one: the whole batch is announced before
    // any of its files is touched. With two files, entries 0 and 1 are pending and entry 2 is the
    // first file's move, which is why the next check reads index 2.
    EXPECT_EQ(test::entryStates(receipt), (std::vector<std::string>{"pending:a.mov>", "pending:b.mov>", "moved:a.mov>", "moved:b.mov>"}));
    EXPECT_EQ(receipt.entries[2].destination, placeIn(collection, selection.requestedAssets[0].url).string());
    const fs::path marker = collection.fsPath() / CleanupScanExclusions::kMarkerFileName;
    EXPECT_EQ(Journal::decode(test::readFile(marker)), receipt) << "the marker follows the receipt";
    // The marker holds the journal on a single line, so a newline anywhere in it means that
    // another rendering was written.
    EXPECT_EQ(test::readFile(marker).find('\n'), std::string::npos);
    // The defaults list holds the collection by its canonical path, so the expected value goes
    // through the same canonicalPath function instead of using the URL as returned.
    EXPECT_EQ(defaults.stringList(CleanupScanExclusions::kCollectionPathsKey),
              (std::vector<std::string>{TrashService::canonicalPath(collection)}));
}

// Pins the batch size of 64 through the order of the entries. For 70 files the receipt holds 64
// pending (0 to 63), 64 moved (64 to 127), then the remaining 6 pending (128 to 133) and 6 moved
// (134 to 139), 140 in all. A change of the batch size shifts these borders and fails here.
TEST_F(CleanupTransfer, LargeRunsWriteReceiptAndMarkerInBatches) {
    std::vector<FileURL> files;
    // Numbering from 100 gives all names three digits, so their alphabetical order is also their
    // numeric order.
    for (int i = 0; i < 70; ++i) files.push_back(tree.file("Many/" + std::to_string(100 + i) + ".mov"));
    const auto result = service().move(prepare(files), CleanupDestination::folder(tree.folder("Backup")));
    EXPECT_EQ(result.movedAssetURLs.size(), 70u);
    const auto receipt = test::storedReceipt(*result.receiptURL);
    ASSERT_EQ(receipt.entries.size(), 140u);
    // Each border is probed from both sides: 63 and 64 around the end of the first pending block,
    // 127 and 128 around the start of the second batch. Index 134 is the first move of the short
    // last batch.
    const std::pair<std::size_t, std::string> runs[] = {{0, "pending"}, {63, "pending"}, {64, "moved"},
                                                        {127, "moved"}, {128, "pending"}, {134, "moved"}};
    for (const auto& [at, state] : runs) EXPECT_EQ(receipt.entries[at].state, state) << at;
    EXPECT_EQ(Journal::decode(test::readFile(result.collectionURLs[0].fsPath() / CleanupScanExclusions::kMarkerFileName)),
              receipt);
}

// With nothing to move the run still succeeds and stores a receipt, with no entries in it, but the
// destination folder stays untouched.
TEST_F(CleanupTransfer, AnEmptySelectionCreatesNoCollection) {
    const auto result = service().move(prepare({}), CleanupDestination::folder(tree.folder("Backup")));
    EXPECT_TRUE(result.collectionURLs.empty() && result.movedAssetURLs.empty());
    ASSERT_TRUE(result.receiptURL);
    EXPECT_TRUE(test::storedReceipt(*result.receiptURL).entries.empty());
    EXPECT_TRUE(fs::is_empty(tree / "Backup"));
}

// Each destination has to be refused with the file still at its place and nothing listed as moved.
// The messages are compared in full because they name the path the user has to deal with: the file
// for the Trash, the folder for an unusable destination.
TEST_F(CleanupTransfer, RefusesDestinationsItMayNotUse) {
    const auto a = tree.file("Whole/a.mov");
    tree.folder("Whole/Inside");
    tree.folder("Real");
    fs::create_directory_symlink(tree / "Real", tree / "Link");
    const auto selection = prepare({a}, {tree.url("Whole", true)});

    struct Case {
        const char* name;
        PreparedSelection selection;
        CleanupDestination destination;
        std::string message;
    };
    // A recycle bin location pairs a volume with its bin. "Real" does not contain the file, so no
    // bin matches and the message says where the file stays. "Whole" does contain it, but its
    // #recycle folder was not created, so the bin itself is reported as unavailable. An empty
    // message means that the wording is not checked for that case.
    const Case cases[] = {
        {"the Trash", selection, CleanupDestination::macOSTrash(),
         "The destination folder is unavailable or not writable: " + selection.requestedAssets[0].url.path()},
        {"a link to a folder", selection, CleanupDestination::folder(tree.url("Link", true)),
         "The destination folder is unavailable or not writable: " + tree.url("Link").path()},
        {"a missing folder", selection, CleanupDestination::folder(tree.url("Missing", true)), ""},
        {"a recycle bin of another volume", selection,
         CleanupDestination::nasRecycleBin({{tree.url("Real", true), tree.url("Real/#recycle", true)}}),
         "\u201Ca.mov\u201D is not on a network volume with a NAS Recycle Bin, so it stays in " +
             selection.requestedAssets[0].url.deletingLastPathComponent().path() +
             ". Choose a folder to move it to instead."},
        {"a recycle bin of its volume gone", selection,
         CleanupDestination::nasRecycleBin({{tree.url("Whole", true), tree.url("Whole/#recycle", true)}}),
         "The destination folder is unavailable or not writable: " + tree.url("Whole/#recycle").path()},
    };
    for (const auto& c : cases) {
        const auto f = failure(service(), c.selection, c.destination);
        EXPECT_TRUE(f.completed().movedAssetURLs.empty()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(describe(f.underlying()), c.message) << c.name;
        }
        EXPECT_TRUE(fs::exists(a.fsPath())) << c.name;
    }
    // A destination inside a folder selected whole.
    const auto inner = tree.file("Folder/x.mov");
    const auto folderSelection = prepare({inner}, {tree.url("Folder", true)});
    // Stops here if the folder was not accepted as selected whole, because the next step reads
    // index 0.
    ASSERT_EQ(folderSelection.folderURLs.size(), 1u);
    tree.folder("Target");
    // The destination is the selected folder itself, the border case of lying inside it. Its path
    // is taken from the selection so that both sides are spelled alike.
    const auto f = failure(service(), folderSelection, CleanupDestination::folder(FileURL(folderSelection.folderURLs[0].path(), true)));
    EXPECT_EQ(describe(f.underlying()), "Choose a destination outside the selected folders.");
    EXPECT_TRUE(fs::exists(inner.fsPath()));
}

// A change that comes while the run is under way has to be caught by a check made again for each
// file, since the check before the run saw b unedited. The failure then names b, and a stays
// moved.
TEST_F(CleanupTransfer, AFileChangedWhileTheRunGoesStopsItBeforeThatFileMoves) {
    const auto a = tree.file("a.mov");
    const auto b = tree.file("b.mov");
    const auto c = tree.file("c.mov");
    const auto selection = prepare({a, b, c});
    // b is edited while a moves.
    const auto transfer = service([&](const FileURL& file, const FileURL&) {
        if (file.lastPathComponent() == "a.mov") std::ofstream(b.fsPath(), std::ios::app) << "edited";
        return true;
    });
    const auto f = failure(transfer, selection, CleanupDestination::folder(tree.folder("Backup")));
    EXPECT_EQ(f.sourceURL(), selection.requestedAssets[1].url);
    EXPECT_EQ(describe(f.underlying()), TrashError::selectedItemChanged(selection.requestedAssets[1].url).what());
    EXPECT_EQ(f.completed().movedAssetURLs, (std::vector<FileURL>{selection.requestedAssets[0].url}));
    EXPECT_TRUE(fs::exists(b.fsPath()));
    EXPECT_TRUE(fs::exists(c.fsPath())) << "later files are not attempted";
    // The batch was pending before its first file moved; only a is recorded as moved.
    EXPECT_EQ(test::entryStates(test::storedReceipt(*f.completed().receiptURL)),
              (std::vector<std::string>{"pending:a.mov>", "pending:b.mov>", "pending:c.mov>", "moved:a.mov>"}));
}

// A quit asked while a file moves lets that file finish and stops the run before the next one.
TEST_F(CleanupTransfer, AQuitStopsTheRunBetweenWholeFilesAndKeepsWhatMovedRecorded) {
    const auto a = tree.file("a.mov");
    const auto b = tree.file("b.mov");
    const auto c = tree.file("c.mov");
    const auto selection = prepare({a, b, c});
    std::stop_source quit;
    // The quit is asked while b is being handled, so b is the file that has to be finished and c
    // the first one left alone.
    const auto transfer = service([&](const FileURL& file, const FileURL&) {
        if (file.lastPathComponent() == "b.mov") quit.request_stop();
        return true;
    });
    // move takes no stop token, so the scope is what brings it to the run. It has to exist before
    // the call and last until it returns.
    const cancellation::Scope scope(quit.get_token());
    const auto f = failure(transfer, selection, CleanupDestination::folder(tree.folder("Backup")));

    EXPECT_EQ(f.sourceURL(), selection.requestedAssets[2].url) << "the first file that stayed";
    // The cause is kept as an exception pointer, so it is thrown again to check its type: a quit
    // is reported as a CancellationError and not as a failed move.
    EXPECT_THROW(std::rethrow_exception(f.underlying()), CancellationError);
    EXPECT_EQ(f.completed().movedAssetURLs,
              (std::vector<FileURL>{selection.requestedAssets[0].url, selection.requestedAssets[1].url}));
    // Both files are gone from their old places, and the check of b's place in the collection
    // below shows that the file in progress at the quit arrived whole under its name.
    EXPECT_FALSE(fs::exists(a.fsPath()) || fs::exists(b.fsPath()));
    EXPECT_TRUE(fs::exists(c.fsPath()));
    ASSERT_EQ(f.completed().collectionURLs.size(), 1u);
    EXPECT_TRUE(fs::exists(placeIn(f.completed().collectionURLs[0], selection.requestedAssets[1].url)));
    EXPECT_EQ(test::entryStates(test::storedReceipt(*f.completed().receiptURL)),
              (std::vector<std::string>{"pending:a.mov>", "pending:b.mov>", "pending:c.mov>", "moved:a.mov>",
                                        "moved:b.mov>"}));
}

// Here the edit comes before move is called, so the check of the whole selection catches it and a
// TrashError reaches the caller. The missing Receipts folder shows that the check runs before the
// first receipt is written.
TEST_F(CleanupTransfer, AFileChangedSinceTheScanIsRefusedBeforeAnythingIsWritten) {
    const auto a = tree.file("a.mov");
    const auto selection = prepare({a});
    std::ofstream(a.fsPath(), std::ios::app) << "edited";
    EXPECT_THROW(service().move(selection, CleanupDestination::folder(tree.folder("Backup"))), TrashError);
    EXPECT_FALSE(fs::exists(tree / "Receipts"));
}

// A run that stops before its first file moves takes back the collection folders it made, with their
// marker and the empty folders made for that file, and lists none; a collection renamed away before
// its first file is said to be taken, and goes too.
TEST_F(CleanupTransfer, ARunThatStopsBeforeItsFirstFileLeavesNoCollectionFolder) {
    // Takes the place of the service's move operation, so the run fails after its collection
    // folder and the folders for the file have been made but before a file has moved.
    const auto firstFails = [](const FileURL&, const FileURL&) {
        throw fs::filesystem_error("move", std::make_error_code(std::errc::permission_denied));
    };
    fs::path firstBin; // the recycle bin of the case running
    int made = 0;
    // Once the second collection is made, the first one's name leads elsewhere.
    const auto renameTheFirstAway = [&] {
        if (++made != 2) return;
        // At this moment the first bin holds nothing but the run's collection, so its first name
        // is the one to rename. at() throws if the bin is empty instead of renaming something
        // undefined.
        fs::rename(firstBin / test::namesIn(firstBin).at(0), firstBin / "taken-away");
    };
    struct Case {
        const char* name;
        CleanupTransferService transfer;
        bool quitAtOnce;
        bool taken; // said to be taken
    };
    // The services are made once, with their receipts in the fixture's tree, while the files come
    // from a fresh tree per case. The renaming callback refers to firstBin by reference, so the
    // loop has to set it before each run.
    const Case cases[] = {
        {"the first file's move fails", CleanupTransferService(receipts, defaults, {}, firstFails), false, false},
        {"a quit before the first file", service(), true, false},
        {"the first collection renamed away",
         CleanupTransferService(receipts, defaults, {}, {}, {}, {}, renameTheFirstAway), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CleanupTree files;
        const auto a = files.file("nas1/Movies/a.mov");
        const auto b = files.file("nas2/Movies/b.mov");
        firstBin = files / "nas1/#recycle";
        // Two volumes with a bin each make the run create two collection folders, a's in nas1 and
        // b's in nas2. Taking back therefore has to work for more than one.
        const auto recycleBins = CleanupDestination::nasRecycleBin({{files.url("nas1", true), files.folder("nas1/#recycle")},
                                                                   {files.url("nas2", true), files.folder("nas2/#recycle")}});
        std::stop_source quit;
        if (c.quitAtOnce) quit.request_stop();
        const cancellation::Scope scope(quit.get_token());
        const auto f = failure(c.transfer, prepare({a, b}), recycleBins);

        EXPECT_TRUE(f.completed().collectionURLs.empty()) << "a collection folder was listed";
        EXPECT_TRUE(f.completed().movedAssetURLs.empty());
        // An empty listing of both bins also rules out "taken-away": the run finds and removes its
        // own folder even though the name it gave it no longer leads there.
        for (const char* bin : {"nas1/#recycle", "nas2/#recycle"}) {
            EXPECT_EQ(test::namesIn(files / bin), std::vector<std::string>{}) << bin;
        }
        // A file of the tree holds its given content, "video" by default, followed by its relative
        // path. Each file can thus be told from the others by what is in it.
        EXPECT_EQ(test::readFile(a.fsPath()), "videonas1/Movies/a.mov");
        EXPECT_EQ(test::readFile(b.fsPath()), "videonas2/Movies/b.mov");
        if (c.taken) {
            // The folder name ends in an identifier made during the run, so the message is
            // compared up to "Veradon-" and from the words after the name on.
            const std::string words = describe(f.underlying());
            EXPECT_TRUE(words.starts_with("The collection folder " + (firstBin / "Veradon-").string())) << words;
            EXPECT_TRUE(words.ends_with(" was taken over by another account as soon as Veradon made it, so nothing was "
                                        "moved. Choose a folder that only you can change."))
                << words;
        }
    }
}

// On the copy path there is a moment when the verified copy and the original both exist. If the
// original changes in that moment, removing it would lose the new content, so the run has to stop,
// leave what is there and keep the copy of the old content.
TEST_F(CleanupTransfer, AnOriginalChangedBetweenCopyAndRemovalIsNeverRemoved) {
    // Larger than the three sampled windows of a file identity, with room for an edit between them.
    static constexpr std::size_t kEditAt = 20000;
    const std::string take = "the original take" + std::string(100000, '.');
    // The tree appends the relative path to the content it is given, so this is the whole file: 17
    // + 100000 + 12 = 100029 bytes. Offset 20000 lies among the dots.
    const std::string original = take + "Movies/a.mov";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> writer;
        std::optional<std::string> contentAfter; // at the original's place; nothing: no file there
    };
    const Case cases[] = {
        {"replaced by a rename",
         [](const fs::path& p) {
             // The new content is written beside the original and renamed over it, so the name
             // leads to a different file afterwards. A check that looked at the old file alone
             // would not see this.
             std::ofstream(p.string() + ".part") << "new take";
             fs::rename(p.string() + ".part", p);
         },
         "new take"},
        {"rewritten in place",
         [](const fs::path& p) { std::ofstream(p, std::ios::trunc) << "rewritten in place, longer"; },
         "rewritten in place, longer"},
        {"removed", [](const fs::path& p) { fs::remove(p); }, std::nullopt},
        // Same size, between the sampled windows, the modification time put back: only the change
        // time tells.
        {"edited in place, its time put back",
         [](const fs::path& p) {
             struct stat before {};
             ASSERT_EQ(::stat(p.c_str(), &before), 0);
             // Opening for reading and writing keeps the rest of the file; an output stream opened
             // with out alone would truncate it. Four bytes are overwritten, so the size does not
             // change.
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary).seekp(kEditAt) << "EDIT";
             // utimensat sets the access and modification times, but the kernel sets the change
             // time to now on both the write and this call. That leaves the change time as the
             // trace a check can find.
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         },
         std::string(original).replace(kEditAt, 4, "EDIT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CleanupTree files;
        const auto a = files.file("Movies/a.mov", take);
        const auto b = files.file("Movies/b.mov");
        const auto selection = TrashService().prepareCleanupSelection(test::expectations({a, b}), {}, {}, {});
        // The copy path on one disk; the writer strikes after the copy was verified, right before the
        // original is removed.
        const CleanupTransferService transfer(
            receipts, defaults, [](const FileURL&, const FileURL&) { return false; }, {}, {},
            [&](const FileURL& source) {
                if (source.lastPathComponent() == "a.mov") c.writer(source.fsPath());
            });
        const auto f = failure(transfer, selection, CleanupDestination::folder(files.folder("Backup")));

        EXPECT_EQ(f.sourceURL(), selection.requestedAssets[0].url);
        EXPECT_EQ(describe(f.underlying()), TransferError::originalChanged(selection.requestedAssets[0].url).what());
        EXPECT_TRUE(f.completed().movedAssetURLs.empty());
        // The file counts as copied and not as moved: its copy is complete and stays in the
        // collection, but the original was not removed by the run. For the same reason the
        // collection folder is still listed.
        EXPECT_EQ(f.completed().copiedAssetURLs, std::vector<FileURL>{selection.requestedAssets[0].url});
        ASSERT_EQ(f.completed().collectionURLs.size(), 1u);
        EXPECT_EQ(test::readFile(placeIn(f.completed().collectionURLs[0], selection.requestedAssets[0].url)), original)
            << "the copy keeps the file as it was";
        if (c.contentAfter) {
            EXPECT_EQ(test::readFile(a.fsPath()), *c.contentAfter) << "what the writer put there stays";
        } else {
            EXPECT_FALSE(fs::exists(a.fsPath()));
        }
        // Listing the whole folder also shows that the run left no temporary name behind from
        // setting the original aside.
        const std::vector<std::string> expectedNames =
            c.contentAfter ? std::vector<std::string>{"a.mov", "b.mov"} : std::vector<std::string>{"b.mov"};
        EXPECT_EQ(test::namesIn(files / "Movies"), expectedNames) << "nothing left aside, b not attempted";
        // The receipt ends with "copied" where a finished file would have "moved", and b keeps its
        // pending entry because the batch was announced before a was handled.
        EXPECT_EQ(test::entryStates(test::storedReceipt(*f.completed().receiptURL)),
                  (std::vector<std::string>{"pending:a.mov>", "pending:b.mov>", "copied:a.mov>"}));
    }
}

// The original may be removed only when the copy has been compared with it. A copy that differs
// has to be thrown away, along with the folders made for it.
TEST_F(CleanupTransfer, ACopyThatDoesNotVerifyKeepsTheOriginal) {
    const auto a = tree.file("a.mov", std::string(100000, 'x'));
    const auto selection = prepare({a});
    // Makes a full copy and then overwrites the byte at offset 5000, an 'x', with '!'. The size
    // stays the same, so comparing sizes would let this copy pass; the content has to be compared.
    const auto corrupting = [](const FileURL& from, const FileURL& to) {
        fs::copy_file(from.fsPath(), to.fsPath());
        std::fstream out(to.fsPath(), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(5000);
        out.put('!');
    };
    const auto transfer = service([](const FileURL&, const FileURL&) { return false; }, corrupting);
    const auto f = failure(transfer, selection, CleanupDestination::folder(tree.folder("Backup")));
    EXPECT_EQ(describe(f.underlying()), "The copy of a.mov could not be verified. The original was kept.");
    EXPECT_TRUE(fs::exists(a.fsPath()));
    EXPECT_TRUE(f.completed().movedAssetURLs.empty());
    EXPECT_TRUE(f.completed().collectionURLs.empty());
    EXPECT_TRUE(fs::is_empty(tree / "Backup")) << "the bad copy, the folders made for it and the collection folder are gone";
    // The receipt outlives the folder that was taken back. Its lone pending entry says that the
    // move was announced and not completed.
    EXPECT_EQ(test::entryStates(test::storedReceipt(*f.completed().receiptURL)), (std::vector<std::string>{"pending:a.mov>"}));
}

// To another disk a file is copied: a quit during the copy of a large one stops it within a piece; the
// partial copy and the folders made for it go, the original stays, and the receipt never says copied.
TEST_F(CleanupTransfer, AQuitDuringALargeFilesCopyToAnotherDiskKeepsTheOriginalAndNoPartialCopy) {
    const auto a = tree.file("Movies/a.mov");
    // Sets the size to 32 MiB without writing the data, which keeps the test quick while the copy
    // still has enough to do for several progress reports.
    fs::resize_file(a.fsPath(), 32u << 20); // sparse: many pieces
    const auto selection = prepare({a});
    std::stop_source quit;
    int pieces = 0;
    const auto transfer = service([](const FileURL&, const FileURL&) { return false; },
                                  [&](const FileURL& from, const FileURL& to) {
                                      // The real copy is used, so the test covers how copyItem
                                      // itself reacts to a quit. The callback runs as the copy
                                      // reports progress and asks for the quit at the first
                                      // report.
                                      copyItem(from.fsPath(), to.fsPath(), [&](std::uint64_t) {
                                          ++pieces;
                                          quit.request_stop();
                                      });
                                  });
    const cancellation::Scope scope(quit.get_token());
    const auto f = failure(transfer, selection, CleanupDestination::folder(tree.folder("Backup")));

    // One report means that the copy stopped before it finished a second piece. Were the quit
    // looked at between whole files alone, the count would be higher and the copy would be
    // complete.
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(f.sourceURL(), selection.requestedAssets[0].url);
    EXPECT_THROW(std::rethrow_exception(f.underlying()), CancellationError);
    EXPECT_EQ(fs::file_size(a.fsPath()), 32u << 20);
    EXPECT_TRUE(f.completed().movedAssetURLs.empty());
    EXPECT_TRUE(f.completed().copiedAssetURLs.empty());
    EXPECT_TRUE(f.completed().collectionURLs.empty());
    // The folder is looked at directly because the result lists would also be empty if a partial
    // copy had been forgotten on disk.
    EXPECT_TRUE(fs::is_empty(tree / "Backup")) << "no partial copy, no collection folder";
    EXPECT_EQ(test::entryStates(test::storedReceipt(*f.completed().receiptURL)),
              (std::vector<std::string>{"pending:a.mov>"}));
}

// The byte 0xFF does not occur in valid UTF-8, and the bare percent sign would be damaged by code
// that takes the path for a percent-encoded one. The receipt and the marker have to give back
// exactly these bytes, or the file could not be found again from them.
TEST_F(CleanupTransfer, NamesThatAreNotUtf8MoveAndAreRecordedExactly) {
    // The rename and the copy handle names in different code, so the test runs once for each.
    for (const bool sameVolume : {true, false}) {
        SCOPED_TRACE(sameVolume ? "renamed" : "copied");
        test::CleanupTree files;
        const auto odd = files.file("Movies/take \xFF 100%.mov");
        const auto plain = files.file("Movies/plain.mov");
        const auto selection = prepare({odd, plain});
        const auto result = service([&](const FileURL&, const FileURL&) { return sameVolume; })
                                .move(selection, CleanupDestination::folder(files.folder("Backup")));
        EXPECT_EQ(result.movedAssetURLs.size(), 2u);
        EXPECT_FALSE(fs::exists(odd.fsPath()));
        EXPECT_FALSE(fs::exists(plain.fsPath()));
        const auto receipt = test::storedReceipt(*result.receiptURL);
        ASSERT_EQ(receipt.entries.size(), 4u);
        for (std::size_t i = 0; i < 2; ++i) {
            // Entries 0 and 1 are the pending ones, so the moves of the two files are at 2 and 3,
            // in the order of the selection.
            const auto& moved = receipt.entries[2 + i];
            EXPECT_EQ(moved.source, selection.requestedAssets[i].url.path());
            ASSERT_TRUE(moved.destination);
            // Looks the recorded text up on disk as it stands. A name altered on its way into the
            // receipt would lead to no file.
            EXPECT_TRUE(fs::exists(*moved.destination)) << "the recorded place is the real one";
        }
        EXPECT_EQ(Journal::decode(test::readFile(result.collectionURLs[0].fsPath() / CleanupScanExclusions::kMarkerFileName)),
                  receipt);
    }
}

// The selection promises that a copy stays behind at the keeper's place. Once the keeper is gone,
// moving a would take the last copy out of its folders, so the run is refused although a itself
// did not change.
TEST_F(CleanupTransfer, TheLastKeptCopyGoneStopsBeforeTheFileMoves) {
    const auto a = tree.file("a.mov");
    const auto keeper = tree.file("Keep/a.mov");
    const auto selection = prepare({a}, {}, {test::keeping({a}, {keeper})});
    fs::remove(keeper.fsPath());
    EXPECT_THROW(service().move(selection, CleanupDestination::folder(tree.folder("Backup"))), TrashError)
        << "revalidation sees it first";
    EXPECT_TRUE(fs::exists(a.fsPath()));
}

// Every regular file below `folder`, links not followed.
std::vector<fs::path> filesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory) return files;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->symlink_status().type() == fs::file_type::regular) files.push_back(it->path());
    }
    return files;
}

// What another account of a destination open to all (mode 0777, no sticky bit) does as soon as a run
// made its collection folder there: renames the folder away to "taken-away" and puts in its place a
// folder of its own, or a link to one in `own`, with "files/<formerFolder>" inside, open to all, so
// that whatever is moved by the name lands with it. Runs as that account; says "swapped" when done.
std::string takeCollectionFolder(const fs::path& root, const fs::path& own, const fs::path& formerFolder, bool link) {
    std::string name;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename().string().starts_with("Veradon-")) name = entry.path().filename().string();
    }
    if (name.empty()) return "no collection folder in " + root.string();
    // The rename comes first because it frees the name; the decoy or the link is put there next.
    fs::rename(root / name, root / "taken-away");
    const fs::path decoy = link ? own / "decoy" : root / name;
    // Repeats the layout of placeIn, "files" followed by the former path without its leading
    // slash, so a file sent to the collection by its name would find its folder ready there.
    fs::create_directories(decoy / "files" / formerFolder.relative_path());
    // Walks from the deepest folder up to the decoy itself and opens each one. For a former folder
    // /t/Movies these are files/t/Movies, files/t, files and the decoy. The permissions are set
    // separately because the umask limits those create_directories gives.
    for (fs::path folder = decoy / "files" / formerFolder.relative_path(); folder != decoy.parent_path();
         folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms::all);
    }
    if (link) fs::create_directory_symlink(decoy, root / name);
    return "swapped";
}

// A tree with a folder "other" for another account and the destination root at `relative`, open to
// all (mode 0777, no sticky bit).
struct SharedDestination {
    test::CleanupTree tree;
    DefaultsSuite defaults{tree / "defaults.json"};
    fs::path other = tree / "other";
    fs::path root;

    explicit SharedDestination(std::string_view relative) : root(tree / relative) {
        fs::create_directories(other);
        fs::create_directories(root);
        fs::permissions(root, fs::perms::all);
    }
};

// A run moves 40 videos into a shared folder or a network volume's recycle bin (open to all) while
// another account swaps its collection folder for a folder of its own (or a link to one) right after
// the first file starts to move, on one disk or by copy. Nothing lands with the other account: the
// first file is in the run's own folder (now "taken-away"), the run stops before the second, the
// failure says where the moved file is, and the receipt names that place.
TEST(CleanupTransferSharedDestination, ACollectionFolderTakenByAnotherAccountReceivesNothingMore) {
    struct Case {
        const char* name;
        bool recycleBin;
        bool link;
        bool acrossVolumes;
    };
    const Case cases[] = {
        {"a shared folder, another account's folder, renamed in", false, false, false},
        {"a shared folder, a link to another account's folder, renamed in", false, true, false},
        {"a shared folder, another account's folder, copied in", false, false, true},
        {"a recycle bin, another account's folder, renamed in", true, false, false},
        {"a recycle bin, a link to another account's folder, copied in", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedDestination shared(c.recycleBin ? "nas/#recycle" : "shared/Dest");
        auto& [tree, defaults, other, root] = shared;
        // Runs a trivial function as the other account first, so that trouble with switching
        // accounts shows up here and is not taken for a result of the transfer.
        VERADON_OUTPUT_AS_ORDINARY_USER(probe, other, [] { return std::string("ready"); });
        ASSERT_EQ(probe, "ready");

        const std::string videos = c.recycleBin ? "nas/Movies/Trip" : "Movies/Trip";
        std::vector<FileURL> files;
        // 40 files fit in one batch of 64, so all pending entries are written before the swap and
        // the count at the end is easy to foresee.
        for (int i = 0; i < 40; ++i) files.push_back(tree.file(videos + "/" + std::to_string(100 + i) + ".mov"));
        const auto destination =
            c.recycleBin ? CleanupDestination::nasRecycleBin({{tree.url("nas", true), FileURL::fromPath(root, true)}})
                         : CleanupDestination::folder(FileURL::fromPath(root, true));
        const auto selection = TrashService().prepareCleanupSelection(test::expectations(files), {}, {}, {});

        std::optional<std::string> swap;
        // Both the move and the copy callback call this, and the first call does the swap. At that
        // point the service has made its collection folder and chosen the target, but the first
        // file is not there yet.
        const auto swapOnce = [&] {
            if (swap) return;
            const auto run = test::runAsOrdinaryUser(other, [&] {
                return takeCollectionFolder(root, other, fs::path(files[0].path()).parent_path(), c.link);
            });
            // If the function could not run as the other account, the reason takes the place of
            // "swapped" and is printed by the assertion after the run.
            swap = run.output.value_or("<could not run> " + run.whyNot);
        };
        const CleanupTransferService transfer(
            tree.url("Receipts", true), defaults,
            [&](const FileURL&, const FileURL&) { return !c.acrossVolumes; },
            [&](const FileURL& from, const FileURL& to) {
                // The swap comes before the real operation on purpose: `to` has to lead into the
                // run's own folder even though the collection's name already leads elsewhere. A
                // target reached through that name would put the video into the other account's
                // folder.
                swapOnce();
                moveItemNoReplace(from.fsPath(), to.fsPath());
            },
            [&](const FileURL& from, const FileURL& to) {
                swapOnce();
                copyItem(from.fsPath(), to.fsPath());
            });
        // The failure is kept apart from the completed part, so that the check for stray videos
        // runs first even if the run finished without stopping.
        std::optional<CleanupTransferFailure> f;
        CleanupTransferResult completed;
        try {
            completed = transfer.move(selection, destination);
        } catch (const CleanupTransferFailure& failure) {
            f = failure;
            completed = failure.completed();
        }
        ASSERT_EQ(swap, "swapped");
        ASSERT_EQ(completed.collectionURLs.size(), 1u);
        const FileURL& collection = completed.collectionURLs[0];
        // Both places are needed: a decoy folder stands at the collection's name, while a decoy
        // behind a link lies in `other`. filesBelow does not follow the link, so no video is
        // counted twice.
        EXPECT_EQ(filesBelow(other).size() + filesBelow(collection.fsPath()).size(), 0u)
            << "videos in the other account's folder";
        ASSERT_TRUE(f) << "the run did not stop";
        const fs::path takenAway = root / "taken-away";
        EXPECT_EQ(describe(f->underlying()),
                  "The collection folder " + collection.path() + " was renamed or replaced while files were being "
                  "moved into it, so the move stopped. The files moved so far are in " + takenAway.string() + ".");
        EXPECT_EQ(f->sourceURL(), selection.requestedAssets[1].url) << "stopped before the second file";
        // The first file counts as moved although the collection was swapped under it, because it
        // did arrive in the run's own folder. The receipt and the message therefore have to give
        // the new name of that folder.
        ASSERT_EQ(completed.movedAssetURLs, std::vector<FileURL>{selection.requestedAssets[0].url});
        const fs::path first = takenAway / "files" / fs::path(selection.requestedAssets[0].url.path()).relative_path();
        EXPECT_EQ(test::readFile(first), "video" + videos + "/100.mov");
        EXPECT_FALSE(fs::exists(files[0].fsPath()));
        for (std::size_t i = 1; i < files.size(); ++i) EXPECT_TRUE(fs::exists(files[i].fsPath())) << i;

        const auto receipt = test::storedReceipt(*completed.receiptURL);
        // 40 pending entries of the single batch and one moved entry make 41; an entry for a
        // second file would raise the count.
        ASSERT_EQ(receipt.entries.size(), 41u);
        EXPECT_EQ(receipt.entries.back().state, "moved");
        EXPECT_EQ(receipt.entries.back().destination, first.string()) << "the receipt names where it is";
        // The marker was brought up to date after the swap, in the folder itself and not through
        // its old name, so it has the same content as the receipt.
        EXPECT_EQ(test::readFile(takenAway / CleanupScanExclusions::kMarkerFileName),
                  Journal::compactRendering(receipt)) << "the marker follows the folder";
    }
}

// The collection folder's name is taken the moment the run made it, before the run could hold the
// folder: the file system gives the new folder to another account (as a mount served by that account
// does), or another account renames it away and puts a folder or a link of its own at the name. The
// run says so, moves nothing and leaves no folder of its own behind; what the other account put
// there stays.
TEST(CleanupTransferSharedDestination, ACollectionFolderTakenAsSoonAsItIsMadeIsSaidSoAndLeavesNoFolder) {
    // Giving a folder to another user with chown needs root, so without it the first case could
    // not be set up.
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another account (\"nobody\") and giving it a folder need root";
    struct Case {
        const char* name;
        bool givenAway; // else renamed away with a folder (or a link) of the other account's at the name
        bool link;
        std::vector<std::string> left; // what the root holds afterwards, "<made>" for the name made
    };
    const Case cases[] = {
        {"given to another account", true, false, {}},
        {"renamed away, another account's folder at its name", false, false, {"<made>"}},
        {"renamed away, a link at its name", false, true, {"<made>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedDestination shared("shared/Dest");
        auto& [tree, defaults, other, root] = shared;
        VERADON_OUTPUT_AS_ORDINARY_USER(probe, other, [] { return std::string("ready"); });
        ASSERT_EQ(probe, "ready");
        struct stat otherAccount {};
        // The owner of `other` is read after the probe has run, and its user and group ids are
        // what the new folder is handed to further down.
        ASSERT_EQ(::stat(other.c_str(), &otherAccount), 0);
        const auto a = tree.file("Movies/a.mov");
        const auto selection = TrashService().prepareCleanupSelection(test::expectations({a}), {}, {}, {});

        std::string made;
        std::optional<std::string> taken;
        // Runs as the last constructor argument, right after the collection folder is made and
        // before a file is handled. It notes the name first, since the name is made up during the
        // run and the expected message needs it.
        const auto takeAtOnce = [&] {
            made = test::namesIn(root).at(0);
            if (c.givenAway) {
                const bool given = ::chown((root / made).c_str(), otherAccount.st_uid, otherAccount.st_gid) == 0;
                // errno is read at once, in the branch taken when chown failed, so that no later
                // call can overwrite it.
                taken = given ? "swapped" : std::string("chown: ") + std::strerror(errno);
                return;
            }
            const auto run = test::runAsOrdinaryUser(other, [&] {
                return takeCollectionFolder(root, other, fs::path(a.path()).parent_path(), c.link);
            });
            taken = run.output.value_or("<could not run> " + run.whyNot);
        };
        const CleanupTransferService transfer(tree.url("Receipts", true), defaults, {}, {}, {}, {}, takeAtOnce);
        const auto f = transferFailure(transfer, selection, CleanupDestination::folder(FileURL::fromPath(root, true)));
        ASSERT_EQ(taken, "swapped");

        EXPECT_EQ(describe(f.underlying()),
                  "The collection folder " + (root / made).string() +
                      " was taken over by another account as soon as Veradon made it, so nothing was moved. Choose a "
                      "folder that only you can change.");
        std::vector<std::string> left;
        // Replaces the name made up by the run with a fixed word, so the listing can be compared
        // with the table. "taken-away" is kept as it is and would show that the run left its own
        // folder behind.
        for (const auto& name : test::namesIn(root)) left.push_back(name == made ? "<made>" : name);
        EXPECT_EQ(left, c.left) << "no folder of the run's stays (\"taken-away\" was its own)";
        if (!c.left.empty()) {
            // symlink_status looks at the entry itself. Plain status would follow the link and
            // report a directory in both cases.
            EXPECT_EQ(fs::symlink_status(root / made).type(), c.link ? fs::file_type::symlink : fs::file_type::directory)
                << "the other account's stays as it put it";
        }
        EXPECT_TRUE(f.completed().movedAssetURLs.empty() && f.completed().collectionURLs.empty());
        EXPECT_EQ(test::readFile(a.fsPath()), "videoMovies/a.mov");
    }
}

// Uses two real file systems and no callbacks, so the service has to notice by itself that a
// rename is impossible, and to copy, verify and remove the original. A rename would keep times and
// attributes on its own; a copy has to carry them over.
TEST(CleanupTransferSecondVolume, CopiesVerifiesAndKeepsTimesAndTags) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::CleanupTree tree;
    DefaultsSuite defaults(tree / "defaults.json");
    const auto a = tree.file("Movies/a.mov", std::string(3 << 20, 'v'));
    const char tags[] = "tag-plist";
    // sizeof counts the closing zero byte of the array, so one is taken off and the nine
    // characters of the tag are stored.
    ASSERT_EQ(::setxattr(a.path().c_str(), tags::kUserTagsAttribute, tags, sizeof tags - 1, 0), 0);
    // The first value is the access time, the second the modification time. The quarter of a
    // second shows whether the copy keeps the fraction and not just whole seconds.
    const struct timespec times[2] = {{1500000000, 0}, {1500000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.path().c_str(), times, 0), 0);
    // Taken before the run, since the original no longer exists when the copy is compared with it.
    const auto sourceDigest = CleanupTransferService::digest(a);
    test::ScratchVolume volume(tree / "Backup");

    const auto selection = TrashService().prepareCleanupSelection({test::expectation(a)}, {}, {}, {});
    const auto result = CleanupTransferService(tree.url("Receipts", true), defaults)
                            .move(selection, CleanupDestination::folder(FileURL::fromPath(volume.path(), true)));
    ASSERT_EQ(result.collectionURLs.size(), 1u);
    const fs::path copy = placeIn(result.collectionURLs[0], selection.requestedAssets[0].url);
    EXPECT_FALSE(fs::exists(a.fsPath()));
    EXPECT_EQ(CleanupTransferService::digest(FileURL::fromPath(copy)), sourceDigest);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 250000000);
    char value[64];
    const ssize_t n = ::getxattr(copy.c_str(), tags::kUserTagsAttribute, value, sizeof value);
    // getxattr returns -1 on failure. Raising it to 0 gives an empty string and a plain mismatch;
    // converted directly, -1 would become an enormous length.
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "tag-plist");
    const auto marker = test::readFile(result.collectionURLs[0].fsPath() / CleanupScanExclusions::kMarkerFileName);
    // Compares the marker's exact text, which is stricter than decoding it and comparing the
    // entries.
    EXPECT_EQ(marker, Journal::compactRendering(test::storedReceipt(*result.receiptURL)));
    EXPECT_EQ(test::entryStates(test::storedReceipt(*result.receiptURL)), (std::vector<std::string>{"pending:a.mov>", "moved:a.mov>"}));
}

// The copy to the other disk succeeds but the original can't be removed. Nothing changed the
// original, so keeping both would leave a needless duplicate; the run removes the copy and reports
// the file as neither moved nor copied.
TEST(CleanupTransferSecondVolume, AnOriginalOnAReadOnlyDiskStaysAndItsCopyIsTakenBack) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::CleanupTree tree;
    DefaultsSuite defaults(tree / "defaults.json");
    test::ScratchVolume camera(tree / "Camera");
    // Written before the disk becomes read-only. The temporary stream closes at once, which
    // matters because the kernel refuses a read-only remount while a file is open for writing.
    std::ofstream(camera.path() / "a.mov") << "the only take";
    const auto a = FileURL::fromPath(camera.path() / "a.mov");
    const auto selection = TrashService().prepareCleanupSelection({test::expectation(a)}, {}, {}, {});
    // A remount changes the flags of the existing mount, so the source, type and data are not
    // needed. Where the kernel does not allow it, the test is skipped, because on a writable disk
    // the removal would succeed.
    if (::mount(nullptr, camera.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "the kernel refused a read-only mount: " << std::strerror(errno);
    }
    const auto f = transferFailure(CleanupTransferService(tree.url("Receipts", true), defaults), selection,
                                   CleanupDestination::folder(tree.folder("Backup")));
    EXPECT_EQ(describe(f.underlying()),
              "The original of \u201Ca.mov\u201D could not be removed from a read-only disk. It stays where it was, and "
              "its copy was removed from the collection folder.");
    EXPECT_TRUE(f.completed().movedAssetURLs.empty() && f.completed().copiedAssetURLs.empty());
    EXPECT_EQ(test::readFile(a.fsPath()), "the only take");
    EXPECT_TRUE(f.completed().collectionURLs.empty());
    EXPECT_TRUE(fs::is_empty(tree / "Backup")) << "no stray copy, no collection folder";
    EXPECT_EQ(test::entryStates(test::storedReceipt(*f.completed().receiptURL)), std::vector<std::string>{"pending:a.mov>"});
}

// A disk can be full in two ways that fail at different steps: no inode left for a new folder, or
// no space left for the content. Both have to end in the same message and leave the original
// whole.
TEST(CleanupTransferSecondVolume, AFullDestinationDiskIsReportedAsFull) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    struct Case {
        const char* name;
        std::string options;
        std::size_t fileSize;
        bool fillInodes;
    };
    // The first volume has ample space for a file this small but room for just 16 inodes. The
    // second has 256 KiB for a file of 1 MiB, so the folders can be made and the copy runs out of
    // space.
    const Case cases[] = {
        {"no room for the collection folder", "size=1m,nr_inodes=16", 10, true},
        {"no room for the copy", "size=256k", 1 << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CleanupTree tree;
        DefaultsSuite defaults(tree / "defaults.json");
        const auto a = tree.file("Movies/a.mov", std::string(c.fileSize, 'v'));
        const auto selection = TrashService().prepareCleanupSelection({test::expectation(a)}, {}, {}, {});
        test::ScratchVolume backup(tree / "Backup", c.options);
        // The loop condition is the case's flag and not a count: it goes round until open fails,
        // or not at all when the flag is false. An empty file keeps its inode after it is closed,
        // so each round uses one up.
        for (int i = 0; c.fillInodes; ++i) {
            const auto filler = backup.path() / ("filler-" + std::to_string(i));
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0) break;
            ::close(fd);
        }
        const auto f = transferFailure(CleanupTransferService(tree.url("Receipts", true), defaults), selection,
                                       CleanupDestination::folder(FileURL::fromPath(backup.path(), true)));
        const std::string message = describe(f.underlying());
        EXPECT_TRUE(message.starts_with("The destination disk is full: " + backup.path().string() + "/Veradon-"))
            << message;
        EXPECT_EQ(test::readFile(a.fsPath()), std::string(c.fileSize, 'v') + "Movies/a.mov");
        EXPECT_TRUE(f.completed().movedAssetURLs.empty());
        EXPECT_TRUE(f.completed().collectionURLs.empty());
        // The filler files are still there in the first case, so the volume can't be expected to
        // be empty; names with the run's prefix are what must be missing.
        for (const auto& name : test::namesIn(backup.path())) {
            EXPECT_FALSE(name.starts_with("Veradon-")) << "no partial copy, no collection folder";
        }
    }
}

// Takes the resolver's answer straight into the transfer: the locations it finds are the
// destination, and each file has to end up in the bin of its own volume.
TEST(CleanupTransferSecondVolume, UsesTheRecycleBinOfEachNetworkVolume) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::CleanupTree tree;
    DefaultsSuite defaults(tree / "defaults.json");
    test::ScratchVolume nas1(tree / "nas1");
    test::ScratchVolume nas2(tree / "nas2");
    fs::create_directories(nas1.path() / "#recycle");
    fs::create_directories(nas2.path() / "#recycle");
    std::ofstream(nas1.path() / "a.mov") << "a";
    std::ofstream(nas2.path() / "b.mov") << "b";
    const auto a = FileURL::fromPath(nas1.path() / "a.mov");
    const auto b = FileURL::fromPath(nas2.path() / "b.mov");

    // Both scratch volumes stand in for network shares whose trash does not work.
    CleanupDestinationResolver resolver;
    // Keeps what the real lookup says about the volume and overrides one property, so that paths
    // and mount points stay true while the scratch volumes count as network volumes.
    resolver.volume = [](const FileURL& url) {
        auto volume = CleanupDestinationResolver::defaultVolume(url);
        volume.isLocal = false;
        return volume;
    };
    const auto options = resolver.options({a, b}, false);
    ASSERT_TRUE(options.canUseNASRecycleBin);
    // Stops the test before the locations are read by index and handed to the transfer.
    ASSERT_EQ(options.nasLocations.size(), 2u);
    EXPECT_EQ(options.nasLocations[0].volumeURL.path(), nas1.path().string());

    const auto selection = TrashService().prepareCleanupSelection(test::expectations({a, b}), {}, {}, {});
    const auto result = CleanupTransferService(tree.url("Receipts", true), defaults)
                            .move(selection, CleanupDestination::nasRecycleBin(options.nasLocations));
    ASSERT_EQ(result.collectionURLs.size(), 2u);
    EXPECT_EQ(result.collectionURLs[0].deletingLastPathComponent().path(), (nas1.path() / "#recycle").string());
    EXPECT_EQ(result.collectionURLs[1].deletingLastPathComponent().path(), (nas2.path() / "#recycle").string());
    EXPECT_EQ(test::readFile(placeIn(result.collectionURLs[1], b)), "b");

    // Without a usable recycle bin on one of them, the option is gone.
    fs::remove_all(nas2.path() / "#recycle");
    // a.mov and b.mov have been moved away by now, so each volume needs a new file to ask about.
    std::ofstream(nas1.path() / "c.mov") << "c";
    std::ofstream(nas2.path() / "d.mov") << "d";
    const auto after = resolver.options({FileURL::fromPath(nas1.path() / "c.mov"), FileURL::fromPath(nas2.path() / "d.mov")}, false);
    EXPECT_TRUE(after.needsAlternative);
    EXPECT_FALSE(after.canUseNASRecycleBin);
}

} // namespace
} // namespace veradon
