// The Trash move: the journaled loop and the check right before each item.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/fileops/transfer/CleanupOperationJournal.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/handles/FolderChangedError.hpp"
#include "platform/files/handles/HeldItem.hpp"
#include "platform/files/io/DiskFull.hpp"
#include "platform/log/Log.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "Trash";

// Runs a write of the receipt; a full disk is reported as such.
template <typename Write>
void writingReceipt(Write&& write) {
    try {
        write();
    } catch (const std::exception& error) {
        if (isDiskFull(error)) throw TrashError::receiptDiskFull();
        throw;
    }
}

// The failure of moving `item` as the run reports it: the trash's full disk and a folder that
// changed named as such.
std::exception_ptr explained(const FileURL& item, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FolderChangedError& failure) {
        return std::make_exception_ptr(TrashError::folderChanged(failure.folder().string()));
    } catch (const TrashOperationError& failure) {
        if (failure.isDiskFull()) return std::make_exception_ptr(TrashError::trashDiskFull(item));
    } catch (const std::exception& failure) {
        if (isDiskFull(failure)) return std::make_exception_ptr(TrashError::trashDiskFull(item));
    } catch (...) {
    }
    return error;
}

// Holds `item` and runs `check` on it. An item that cannot be held is checked by its path, so that
// a missing one is reported in the check's words; should the check pass, its path led somewhere a
// moment before and not now (or the other way round): the folder that could not be reached (the
// item's own for the item itself) changed, and the run stops there. A folder that changed since the
// item was held explains a failed check.
std::optional<HeldItem> heldAndChecked(const FileURL& item,
                                       const std::function<void(const FileURL&, const HeldItem*)>& check) {
    std::optional<HeldItem> held;
    try {
        held.emplace(HeldItem::open(item.fsPath()));
    } catch (const FolderChangedError&) {
        throw;
    } catch (const std::filesystem::filesystem_error& error) {
        check(item, nullptr);
        Log::error(kLogCategory, std::string("Could not hold an item to move: ") + error.what());
        const std::filesystem::path reached = error.path1().lexically_normal();
        const std::filesystem::path path = item.fsPath().lexically_normal();
        throw FolderChangedError(reached == path || reached.empty() ? path.parent_path() : reached,
                                 "it could not be reached");
    } catch (const std::exception&) {
        check(item, nullptr);
        throw;
    }
    try {
        check(item, &*held);
    } catch (const std::exception&) {
        if (!held->isStillAtItsPath()) held->requireUnchangedAtItsPath();
        throw;
    }
    return held;
}

} // namespace

TrashService::MoveResult TrashService::moveToTrash(const std::vector<FileURL>& assetURLs,
                                                   const std::vector<FileURL>& folderURLs,
                                                   const BeforeEachMove& beforeEachMove) const {
    return moveItems(assetURLs, folderURLs, [&](const FileURL& item, const HeldItem*) {
        if (beforeEachMove) beforeEachMove(item);
    });
}

TrashService::MoveResult TrashService::moveItems(const std::vector<FileURL>& assetURLs,
                                                 const std::vector<FileURL>& folderURLs, const CheckHeld& check) const {
    const FileURL directory = journalDirectory_ ? *journalDirectory_ : CleanupOperationJournal::defaultDirectory();
    std::optional<CleanupOperationJournal> created;
    writingReceipt([&] { created.emplace(directory); });
    CleanupOperationJournal& journal = *created;
    MoveResult result;
    result.receiptURL = journal.url();

    const auto items = deduplicatedTrashURLs(assetURLs, folderURLs);
    const std::unordered_set<FileURL> givenFolders(folderURLs.begin(), folderURLs.end());
    // Items go in batches: one receipt write marks a whole batch "pending" right before its first
    // item moves (and takes the room for the entries after the move), one write marks the moved ones
    // afterwards (also when the batch stops part way), so every item that may have moved is in the
    // receipt at least as "pending". A receipt write that fails leaves the receipt as it was.
    for (std::size_t start = 0; start < items.size(); start += CleanupOperationJournal::kBatchSize) {
        const std::size_t end = std::min(items.size(), start + CleanupOperationJournal::kBatchSize);
        std::vector<CleanupOperationJournal::Item> moved;
        bool pendingRecorded = false;
        const auto markMoved = [&](const FileURL& item, std::optional<FileURL> destination) {
            (givenFolders.contains(item) ? result.folderURLs : result.assetURLs).push_back(item);
            moved.push_back({item, std::move(destination)});
        };
        const auto stop = [&](const FileURL& item, std::exception_ptr error) -> BatchFailure {
            if (pendingRecorded) {
                try {
                    // Also when nothing moved: the write gives back the room the pending one took.
                    journal.recordAll(moved, CleanupOperationJournal::kMoved);
                } catch (const std::exception&) {
                    // The failure that stopped the run is the one reported.
                }
            }
            return BatchFailure(result, item, std::move(error));
        };
        for (std::size_t i = start; i < end; ++i) {
            const FileURL& item = items[i];
            try {
                // A quit stops the run between whole items; what moved stays recorded as moved.
                cancellation::checkCancellation();
                const std::optional<HeldItem> held = heldAndChecked(item, check);
                if (!pendingRecorded) {
                    std::vector<CleanupOperationJournal::Item> batch;
                    for (std::size_t j = start; j < end; ++j) batch.push_back({items[j], std::nullopt});
                    writingReceipt([&] { journal.recordAll(batch, CleanupOperationJournal::kPending); });
                    pendingRecorded = true;
                }
                if (trashItem_) {
                    markMoved(item, trashItem_(item));
                } else {
                    FreedesktopTrash::moveHeldToTrash(*held);
                    markMoved(item, std::nullopt);
                }
            } catch (const TrashOperationError& error) {
                // In the trash without the record that restores it: moved all the same.
                if (error.isInTrash()) markMoved(item, std::nullopt);
                throw stop(item, explained(item, std::current_exception()));
            } catch (const std::exception&) {
                throw stop(item, explained(item, std::current_exception()));
            }
        }
        try {
            writingReceipt([&] { journal.recordAll(moved, CleanupOperationJournal::kMoved); });
        } catch (const std::exception&) {
            throw BatchFailure(result, items[end - 1], std::current_exception());
        }
    }
    return result;
}

void TrashService::checkBeforeMoving(const PreparedSelection& selection, const MoveResult& targets,
                                     const std::vector<std::string>& assetPaths,
                                     const std::unordered_map<std::string, std::size_t>& assetIndex,
                                     const FileURL& item, const HeldItem* held) const {
    validateRetainedCopies(selection.retentionChecks, item);
    const std::string path = canonicalPath(item);
    if (std::find(targets.folderURLs.begin(), targets.folderURLs.end(), item) != targets.folderURLs.end()) {
        std::vector<AssetExpectation> inside;
        for (std::size_t i = 0; i < assetPaths.size(); ++i) {
            if (isDescendant(assetPaths[i], path)) inside.push_back(selection.requestedAssets[i]);
        }
        const auto again = prepareCleanupSelection(inside, {item}, selection.authorizedRootURLs, {});
        if (std::find(again.folderURLs.begin(), again.folderURLs.end(), item) == again.folderURLs.end()) {
            throw TrashError::folderUnavailable(item.lastPathComponent());
        }
        return;
    }
    const auto asset = assetIndex.find(path);
    if (asset == assetIndex.end()) return;
    const auto& expected = selection.requestedAssets[asset->second];
    fileIdentity(item, false);
    if (!held) {
        if (!expected.identity.matches(FileIdentitySnapshot::capture(item))) {
            throw TrashError::selectedItemChanged(item);
        }
        return;
    }
    // Examined in the held folder, so that what is checked is what moves.
    const FileIdentitySnapshot now = FileIdentitySnapshot::capture(FileURL(held->anchored().string()));
    FileStatus heldStatus;
    heldStatus.inode = held->status().st_ino;
    if (!expected.identity.matches(now) || now.fileResourceIdentifier != heldStatus.fileIdentifier()) {
        throw TrashError::selectedItemChanged(item);
    }
}

TrashService::MoveResult TrashService::movePreparedCleanupSelection(const PreparedSelection& selection) const {
    const MoveResult targets = revalidatedCleanupTargets(selection);
    std::vector<std::string> assetPaths;
    assetPaths.reserve(selection.requestedAssets.size());
    std::unordered_map<std::string, std::size_t> assetIndex; // the first asset of each path
    for (const auto& asset : selection.requestedAssets) {
        assetPaths.push_back(canonicalPath(asset.url));
        assetIndex.emplace(assetPaths.back(), assetPaths.size() - 1);
    }
    MoveResult result =
        moveItems(targets.assetURLs, targets.folderURLs, [&](const FileURL& item, const HeldItem* held) {
            checkBeforeMoving(selection, targets, assetPaths, assetIndex, item, held);
        });
    result.downgradedFolderURLs = targets.downgradedFolderURLs;
    return result;
}

void TrashService::moveToTrash(const std::vector<VideoAsset>& assets,
                               const std::vector<RetentionCheck>& retentionChecks) const {
    std::vector<AssetExpectation> expectations;
    for (const auto& asset : assets) {
        if (!asset.fileIdentitySnapshot) throw TrashError::scanIdentityUnavailable(asset.url);
        expectations.push_back({asset.url, *asset.fileIdentitySnapshot});
    }
    movePreparedCleanupSelection(prepareCleanupSelection(expectations, {}, {}, retentionChecks));
}

} // namespace veradon
