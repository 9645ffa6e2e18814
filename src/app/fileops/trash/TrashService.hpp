#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/fileops/trash/AssetExpectation.hpp"
#include "app/fileops/trash/BatchFailure.hpp"
#include "app/fileops/trash/MoveResult.hpp"
#include "app/fileops/trash/PreparedSelection.hpp"
#include "app/fileops/trash/RetentionCheck.hpp"
#include "app/fileops/trash/TrashError.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/files/paths/FileURL.hpp"
#include "platform/files/volumes/MountInfo.hpp"

namespace veradon {

class HeldItem;

// Checks a cleanup selection against the file system and moves it to the Trash.
//
// Before a selected copy leaves its place the service proves that every selected file is still the
// file the scan saw, that every folder moving whole holds nothing but selected videos, that no
// selected folder is "/", the home folder or a volume root, and that every group losing copies
// keeps an intact copy. It checks at preparation, again just before the move (revalidation), and
// once more right before each single item moves: that last check and the move act on one held
// parent folder (HeldItem), reached from "/" through no link, and a folder on the way that changed
// in between stops the run with TrashError::folderChanged. A retained copy that is the very directory entry
// being moved, reached through another path (a bind mount, a second mount of the same file system),
// is no copy: it does not count as intact. Hard links elsewhere are other names and do count.
//
// The move goes item by item, files first (by canonical path), then whole folders (shortest path
// first), with a receipt (CleanupOperationJournal) written in batches, and stops at the first
// failure with a BatchFailure saying what had moved. Nothing that moved is put back; an item the
// trash could not record is (FreedesktopTrash). A full disk stops the run with
// TrashError::receiptDiskFull when the receipt cannot record the next items (before they move), and
// TrashError::trashDiskFull when the trash cannot record an item.
//
// Keeps no state between calls; the operations are synchronous and may run on any thread.
class TrashService {
public:
    using AssetExpectation = veradon::AssetExpectation;
    using RetentionCheck = veradon::RetentionCheck;
    using PreparedSelection = veradon::PreparedSelection;
    using MoveResult = veradon::MoveResult;
    using TrashError = veradon::TrashError;
    using BatchFailure = veradon::BatchFailure;

    // Moves one item to the Trash; returns where it went, or nothing when that is not known.
    using TrashItem = std::function<std::optional<FileURL>(const FileURL&)>;
    using BeforeEachMove = std::function<void(const FileURL&)>;

    // `journalDirectory`: the receipts folder (nothing: CleanupOperationJournal::defaultDirectory()).
    // `trashItem`: nothing means the freedesktop trash (FreedesktopTrash), which moves the held item
    // the check examined and reports no destination.
    explicit TrashService(std::optional<FileURL> journalDirectory = std::nullopt, TrashItem trashItem = {});

    // Turns a raw selection into a checked one. Throws TrashError only.
    PreparedSelection prepareCleanupSelection(const std::vector<AssetExpectation>& assets,
                                              const std::vector<FileURL>& folderURLs,
                                              const std::vector<FileURL>& authorizedRootURLs,
                                              const std::vector<RetentionCheck>& retentionChecks) const;
    // Runs the preparation again and gives the targets still valid (no receipt URL). Throws TrashError.
    MoveResult revalidatedCleanupTargets(const PreparedSelection& selection) const;
    // Every check that concerns `beforeMoving` (all of them when nothing is given) must still have
    // an intact retained copy. Throws TrashError::retainedCopyUnavailable.
    void validateRetainedCopies(const std::vector<RetentionCheck>& checks,
                                const std::optional<FileURL>& beforeMoving) const;

    // Moves a confirmed selection. Throws TrashError when revalidation fails (nothing moved, no
    // receipt), the file-system error when the receipt cannot be created (TrashError::receiptDiskFull
    // when its disk is full), and BatchFailure when the move stops part way.
    MoveResult movePreparedCleanupSelection(const PreparedSelection& selection) const;
    // Prepares and moves scanned assets in one call. Throws TrashError::scanIdentityUnavailable for
    // the first asset without a scan-time snapshot, else what the two steps throw.
    void moveToTrash(const std::vector<VideoAsset>& assets, const std::vector<RetentionCheck>& retentionChecks) const;
    // The journaled loop: `beforeEachMove` runs right before each item moves. Each item is held
    // (HeldItem: its path's folders opened without following a link) before that call and moves out
    // of the held folder; a folder on the way that is a link, or that changed since, stops the run
    // with TrashError::folderChanged.
    MoveResult moveToTrash(const std::vector<FileURL>& assetURLs, const std::vector<FileURL>& folderURLs,
                           const BeforeEachMove& beforeEachMove) const;

    // The path by which every comparison is made: standardized, symbolic links resolved (as far as
    // the path exists), no trailing "/" ("/" stays "/").
    static std::string canonicalPath(const FileURL& url);
    // The path or one of its ancestors is in the set.
    static bool isCovered(std::string_view path, const std::unordered_set<std::string>& paths);
    // `path` lies below `folder` (never itself; everything else lies below "/").
    static bool isDescendant(std::string_view path, std::string_view folder);
    // The order of moving: files outside the folders, one per canonical path, by canonical path;
    // then the folders without nesting, shortest path first.
    static std::vector<FileURL> deduplicatedTrashURLs(const std::vector<FileURL>& assetURLs,
                                                      const std::vector<FileURL>& folderURLs);

private:
    struct FileIdentity {
        std::string canonicalPath;
        std::string resourceIdentifier; // informational
        std::string volumeIdentifier;   // informational
        std::int64_t fileSize = 0;
        double modifiedAt = 0;
        bool isDirectory = false;
        bool isSymbolicLink = false;
    };
    // The check right before one item moves, given the item held when that worked (else nothing).
    using CheckHeld = std::function<void(const FileURL&, const HeldItem*)>;

    struct FolderInspection {
        FileURL url;
        bool isAuthorizedRoot = false;
        bool isSafeWholeFolder = false;
        std::int64_t otherItemCount = 0;
    };

    static FileIdentity fileIdentity(const FileURL& url, bool expectedDirectory);
    static std::vector<FileURL> deduplicatedURLs(const std::vector<FileURL>& urls);
    static std::vector<std::pair<FileURL, FileIdentity>> deduplicatedExistingFiles(const std::vector<FileURL>& urls);
    static std::vector<FileURL> collapsedFolderURLs(const std::vector<FileURL>& urls);
    static std::vector<FileIdentity> inspectContents(const FileURL& folder);
    static void validateDeletableRoot(const FileURL& url, const std::vector<MountEntry>& mounts);
    static bool isIntact(const AssetExpectation& asset, const std::vector<FileURL>& movingItems);
    // The journaled loop behind moveToTrash.
    MoveResult moveItems(const std::vector<FileURL>& assetURLs, const std::vector<FileURL>& folderURLs,
                         const CheckHeld& check) const;
    // The check right before one item moves; `assetPaths` are the canonical paths of the selection's
    // requested assets, in their order. A held file is examined through its held folder, and must be
    // the very entry held there.
    void checkBeforeMoving(const PreparedSelection& selection, const MoveResult& targets,
                           const std::vector<std::string>& assetPaths,
                           const std::unordered_map<std::string, std::size_t>& assetIndex, const FileURL& item,
                           const HeldItem* held) const;

    std::optional<FileURL> journalDirectory_;
    TrashItem trashItem_;
};

} // namespace veradon
