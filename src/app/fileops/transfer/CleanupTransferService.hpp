#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fileops/transfer/CleanupDestination.hpp"
#include "app/fileops/transfer/CleanupTransferFailure.hpp"
#include "app/fileops/transfer/CleanupTransferResult.hpp"
#include "app/fileops/trash/PreparedSelection.hpp"
#include "app/fileops/transfer/TransferError.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class CleanupOperationJournal;
class DefaultsSuite;
class HeldFolder;
class ReadableFile;

// Moves a confirmed selection into collection folders instead of the Trash: a new folder
// "Veradon-<UPPER-UUID>" per destination root (a network volume's "#recycle", or a folder the user
// chose), in which each file keeps its whole former path below "files", and a compact receipt
// ".veradon-cleanup.json" marks the folder as the system's own (it is also registered as a scan
// exclusion). The destination root may be a folder others can write (a shared folder, a network
// volume's recycle bin): the collection folder is held open from its making (HeldFolder), and
// everything goes into that folder, reached through its descriptor, never through its name: the
// folders below "files" are made one by one inside it without following links, the receipt's copy
// and every moved or copied file land in it. Before each file the name is checked to still lead to
// that folder and the folder to still be this user's; once it does not (another account renamed it
// away and put a link or a folder of its own there), the run stops, moves nothing more and says where
// the folder holding the files moved so far now is. Each file is checked against its scan-time
// identity and its group's retained copies right before it moves. On one volume it is renamed without ever replacing anything. Across
// volumes (or where the rename reports EXDEV) the original is held open from before the copy to its
// removal: the copy is verified by SHA-256 against that open file, and only that file is removed:
// its entry is first renamed aside in its own folder, and removed only when the renamed entry is
// the open file, unchanged (its change time included, which no writer can put back). Anything else at the path goes back to its place and the copy stays
// (the item counts as copied, its state in the receipt "copied"). When the original cannot be
// removed (a read-only disk, no permission) or the copy does not verify, the copy is taken back and
// the original stays. The run stops at the first failure with a CleanupTransferFailure saying what
// had moved; apart from the copy of the failing item, nothing is rolled back. A run that stops
// before anything moved removes the collection folders it made again, through the held folder, while
// they hold nothing but their marker and empty folders. A full destination disk is reported as such;
// a collection folder that cannot be made is named, and one taken over by another account as soon as
// it was made is said to be (the system's own words stay in the log).
//
// The receipt is written in batches of up to 64 files: one write (and one marker update per affected
// collection) records a batch as "pending" before any of it moves, one write records the moved ones.
//
// Keeps no state between calls; synchronous.
class CleanupTransferService {
public:
    using Result = CleanupTransferResult;
    using Failure = CleanupTransferFailure;
    using TransferError = veradon::TransferError;
    using SameVolume = std::function<bool(const FileURL&, const FileURL&)>;
    using ItemOperation = std::function<void(const FileURL& from, const FileURL& to)>;
    using SourceHook = std::function<void(const FileURL& source)>;

    // The defaults: isOnSameVolume, moveItemNoReplace and copyItem of the platform layer.
    // `beforeRemovingSource` runs after a cross-volume copy was verified, right before its original is
    // removed (tests only; a throw there fails the item like any failure). `collectionMade` runs right
    // after a collection folder is made, before it is held (tests only: another account acting at once).
    CleanupTransferService(std::optional<FileURL> journalDirectory, DefaultsSuite& exclusionDefaults,
                           SameVolume sameVolume = {}, ItemOperation moveItem = {}, ItemOperation copyItem = {},
                           SourceHook beforeRemovingSource = {}, std::function<void()> collectionMade = {});

    // Failures before the receipt exists (revalidation, receipt) are thrown unchanged; every later
    // failure as a CleanupTransferFailure.
    Result move(const PreparedSelection& selection, const CleanupDestination& destination) const;

    // SHA-256 of a file's content, read in 1 MiB blocks. Throws FileError.
    static Sha256::Digest digest(const FileURL& url);
    static Sha256::Digest digest(ReadableFile& file);

private:
    struct Collection {
        FileURL url;
        std::shared_ptr<const HeldFolder> folder; // held from its making to the end of the run
        // The folder itself, reached through its descriptor.
        FileURL anchored() const;
    };
    struct PlannedFile {
        const AssetExpectation* asset = nullptr;
        FileURL root;
        Collection collection;
        FileURL target;   // the path the receipt names
        FileURL anchored; // the same place, reached through the held collection folder
    };
    struct Run;

    PlannedFile plan(Run& run, const AssetExpectation& asset, const CleanupDestination& destination,
                     const PreparedSelection& selection) const;
    void transfer(const PlannedFile& file, const PreparedSelection& selection) const;
    void copyAcrossVolumes(const PlannedFile& file, const PreparedSelection& selection) const;
    static void validateCollection(const Collection& collection);
    // Where a file that moved is now: its target, or the same place in the collection folder renamed.
    static FileURL movedTo(const PlannedFile& file);
    // The failure that stops the run. When nothing has moved, the collection folders made go again
    // (while they hold nothing but their marker and empty folders).
    static Failure stopped(Run& run, const FileURL& source, std::exception_ptr error);
    static void recordBatch(CleanupOperationJournal& journal, const std::vector<PlannedFile>& files,
                            std::string_view state);

    std::optional<FileURL> journalDirectory_;
    DefaultsSuite& exclusionDefaults_;
    SameVolume sameVolume_;
    ItemOperation moveItem_;
    ItemOperation copyItem_;
    SourceHook beforeRemovingSource_;
    std::function<void()> collectionMade_;
};

} // namespace veradon
