#include "app/fileops/transfer/CleanupTransferService.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/fileops/transfer/CleanupDestinationResolver.hpp"
#include "app/fileops/transfer/CleanupOperationJournal.hpp"
#include "app/fileops/trash/TrashError.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/io/DiskFull.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/handles/HeldFolder.hpp"
#include "platform/files/handles/UserAccess.hpp"
#include "platform/files/io/ItemCopy.hpp"
#include "platform/files/io/ItemMove.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogCategory = "CleanupTransfer";

constexpr std::size_t kDigestBlock = 1 << 20;
// Readable by others as any folder the user makes, never writable by them.
constexpr mode_t kCollectionMode = 0755;

std::string canonical(const FileURL& url) { return TrashService::canonicalPath(url); }

// The root as a real, writable folder, read fresh.
void checkRoot(const FileURL& root) {
    const FileStatus status = FileStatus::read(root.fsPath()); // a read error stops the run
    if (!status.isDirectory || status.isSymbolicLink || !isWritableByUser(root.fsPath())) {
        throw TransferError::destinationUnavailable(root);
    }
}

void requireUnchanged(const AssetExpectation& asset) {
    if (!asset.identity.matches(FileIdentitySnapshot::capture(asset.url))) {
        throw TrashError::selectedItemChanged(asset.url);
    }
}

// Runs a write on the destination disk; a full disk is reported as such, naming `folder`.
template <typename Write>
void onDestination(const FileURL& folder, Write&& write) {
    try {
        write();
    } catch (const std::exception& error) {
        if (isDiskFull(error)) throw TransferError::destinationFull(folder);
        throw;
    }
}

struct stat descriptorStatus(int fd, const FileURL& url) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FileError::fromErrno(errno, url.path());
    return st;
}

std::optional<struct stat> entryStatus(const FileURL& url) {
    struct stat st {};
    if (::lstat(url.path().c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool sameEntry(const struct stat& a, const std::optional<struct stat>& b) {
    return b && a.st_dev == b->st_dev && a.st_ino == b->st_ino;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Size and content modification time: what a write in place changes, unless the writer puts the
// time back.
bool sameContent(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim);
}

// The open file's status now, compared with `then`: the same size and modification time, and the
// same change time, which every write and every setting of the times moves to the present (no
// writer can put it back).
bool unchangedSince(const ReadableFile& file, const struct stat& then) {
    struct stat now {};
    return ::fstat(file.descriptor(), &now) == 0 && sameContent(then, now) && sameTime(then.st_ctim, now.st_ctim);
}

// Removes the original of a verified copy: `original` open since before the copy, `opened` its status
// then, `scanned` its identity at scan time.
void removeCopiedOriginal(const FileURL& source, const ReadableFile& original, const struct stat& opened,
                          const FileIdentitySnapshot& scanned) {
    // The open file untouched since it was opened, change time included: nothing was written into it
    // while it was copied and verified.
    if (!unchangedSince(original, opened)) throw TransferError::originalChanged(source);
    // The entry is taken out of its place (a rename, atomic), then checked: only the open file,
    // unchanged since the copy, is removed. A file written to the path meanwhile is never touched.
    const FileURL aside = source.deletingLastPathComponent().appending(".veradon-removing-" + Uuid::random().text());
    try {
        moveItemNoReplace(source.fsPath(), aside.fsPath());
    } catch (const fs::filesystem_error& error) {
        const int reason = error.code().value();
        if (reason == ENOENT) throw TransferError::originalChanged(source); // it left its place
        throw TransferError::originalNotRemoved(source, reason);
    }
    // The rename moves the change time: from here the file is compared with its status right after it.
    struct stat renamed {};
    const bool statusRead = ::fstat(original.descriptor(), &renamed) == 0;
    // Nothing here may throw: the entry has to go back to its place unless it is removed.
    const auto unchanged = [&] {
        try {
            const auto entry = entryStatus(aside);
            return statusRead && sameEntry(opened, entry) && sameContent(opened, *entry) &&
                   sameContent(opened, renamed) && scanned.matches(FileIdentitySnapshot::capture(aside)) &&
                   unchangedSince(original, renamed); // last, right before the removal
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto putBack = [&] {
        try {
            moveItemNoReplace(aside.fsPath(), source.fsPath());
        } catch (const std::exception&) {
            // Something else took the place meanwhile: the item stays beside it, and the message says where.
            throw TransferError::originalChanged(source, aside);
        }
    };
    if (!unchanged()) {
        putBack();
        throw TransferError::originalChanged(source);
    }
    if (::unlink(aside.path().c_str()) != 0) {
        const int reason = errno;
        putBack();
        throw TransferError::originalNotRemoved(source, reason);
    }
}

// Removes a collection folder that nothing moved into: the folders made below it while they are
// empty, its marker, then the folder itself, all through the held folder, links never followed. Left
// as it is when it holds anything else. True when it is gone.
bool discardUnused(const HeldFolder& collection) {
    const fs::path folder = collection.anchored();
    const fs::path marker = folder / CleanupScanExclusions::kMarkerFileName;
    std::vector<fs::path> folders; // each before the folders inside it
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const auto type = it->symlink_status(error).type();
        if (type == fs::file_type::directory) {
            folders.push_back(it->path());
        } else if (type != fs::file_type::regular || it->path() != marker) {
            return false;
        }
    }
    if (error) return false;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (::rmdir(it->c_str()) != 0) return false;
    }
    if (::unlink(marker.c_str()) != 0 && errno != ENOENT) return false;
    return collection.removeIfEmpty();
}

} // namespace

// The state of one run.
struct CleanupTransferService::Run {
    CleanupOperationJournal* journal = nullptr;
    Result result;
    std::map<FileURL, Collection> collections; // by destination root
};

CleanupTransferService::CleanupTransferService(std::optional<FileURL> journalDirectory, DefaultsSuite& exclusionDefaults,
                                               SameVolume sameVolume, ItemOperation moveItem, ItemOperation copyItem,
                                               SourceHook beforeRemovingSource, std::function<void()> collectionMade)
    : journalDirectory_(std::move(journalDirectory)), exclusionDefaults_(exclusionDefaults),
      sameVolume_(std::move(sameVolume)), moveItem_(std::move(moveItem)), copyItem_(std::move(copyItem)),
      beforeRemovingSource_(std::move(beforeRemovingSource)), collectionMade_(std::move(collectionMade)) {
    if (!sameVolume_) sameVolume_ = [](const FileURL& a, const FileURL& b) { return isOnSameVolume(a.fsPath(), b.fsPath()); };
    if (!moveItem_) moveItem_ = [](const FileURL& from, const FileURL& to) { moveItemNoReplace(from.fsPath(), to.fsPath()); };
    if (!copyItem_) {
        copyItem_ = [](const FileURL& from, const FileURL& to) { veradon::copyItem(from.fsPath(), to.fsPath()); };
    }
}

Sha256::Digest CleanupTransferService::digest(const FileURL& url) {
    ReadableFile file(url.fsPath());
    return digest(file);
}

Sha256::Digest CleanupTransferService::digest(ReadableFile& file) {
    Sha256 sha;
    std::vector<std::uint8_t> block(kDigestBlock);
    for (std::uint64_t offset = 0;;) {
        const std::size_t count = file.readAt(offset, block);
        if (count == 0) break;
        sha.update(std::span<const std::uint8_t>(block.data(), count));
        offset += count;
    }
    return sha.finish();
}

FileURL CleanupTransferService::Collection::anchored() const { return FileURL(folder->anchored().string(), true); }

void CleanupTransferService::validateCollection(const Collection& collection) {
    // The name in the held parent, then the whole path as the receipt names it: both lead to the
    // folder the run made, still this user's.
    const auto named = entryStatus(collection.url);
    if (!collection.folder->isStillAtItsName() || !named || named->st_dev != collection.folder->device() ||
        named->st_ino != collection.folder->inode()) {
        const auto now = collection.folder->location();
        throw TransferError::collectionMoved(collection.url,
                                             now ? std::optional(FileURL(now->string(), true)) : std::nullopt);
    }
}

FileURL CleanupTransferService::movedTo(const PlannedFile& file) {
    const auto now = file.collection.folder->location();
    if (!now || *now == file.collection.url.fsPath()) return file.target;
    return FileURL(now->string() + file.target.path().substr(file.collection.url.path().size()));
}

CleanupTransferService::PlannedFile CleanupTransferService::plan(Run& run, const AssetExpectation& asset,
                                                                 const CleanupDestination& destination,
                                                                 const PreparedSelection& selection) const {
    const FileURL& file = asset.url;
    if (FileStatus::read(file.fsPath()).isSymbolicLink) throw TrashError::selectedItemChanged(file);
    requireUnchanged(asset);

    PlannedFile planned;
    planned.asset = &asset;
    if (std::holds_alternative<CleanupDestination::NasRecycleBin>(destination.value())) {
        const auto& locations = std::get<CleanupDestination::NasRecycleBin>(destination.value()).locations;
        const auto location = std::find_if(locations.begin(), locations.end(), [&](const NASRecycleLocation& l) {
            return file.path().starts_with(l.volumeURL.path() == "/" ? "/" : l.volumeURL.path() + "/");
        });
        if (location == locations.end()) throw TransferError::notOnRecycleVolume(file);
        if (!CleanupDestinationResolver::isUsableRecycleDirectory(location->recycleURL, location->volumeURL)) {
            throw TransferError::destinationUnavailable(location->recycleURL);
        }
        planned.root = location->recycleURL;
    } else if (std::holds_alternative<CleanupDestination::Folder>(destination.value())) {
        planned.root = std::get<CleanupDestination::Folder>(destination.value()).url;
    } else {
        throw TransferError::destinationUnavailable(file);
    }
    checkRoot(planned.root);
    const std::string rootPath = canonical(planned.root);
    for (const auto& folder : selection.folderURLs) {
        const std::string folderPath = canonical(folder);
        if (rootPath == folderPath || TrashService::isDescendant(rootPath, folderPath)) {
            throw TransferError::destinationInsideSelection();
        }
    }

    const FileURL rootKey(planned.root.path(), true);
    auto found = run.collections.find(rootKey);
    if (found == run.collections.end()) {
        const FileURL url = planned.root.appending("Veradon-" + Uuid::random().text(), true);
        std::shared_ptr<const HeldFolder> folder;
        try {
            onDestination(url, [&] {
                folder = std::make_shared<const HeldFolder>(HeldFolder::create(
                    planned.root.fsPath(), url.lastPathComponent(), kCollectionMode, collectionMade_));
            });
        } catch (const fs::filesystem_error& error) {
            Log::error(kLogCategory, std::string("Could not make the collection folder: ") + error.what());
            if (error.code() == std::errc::file_exists) throw TransferError::collectionTaken(url);
            throw TransferError::destinationUnavailable(planned.root);
        }
        found = run.collections.emplace(rootKey, Collection{url, folder}).first;
        run.result.collectionURLs.push_back(url);
        CleanupScanExclusions::registerFolder(url, exclusionDefaults_);
        // The marker goes in at once, before anything else lands in the folder.
        onDestination(url, [&] { run.journal->copyReceipt(found->second.anchored()); });
    }
    planned.collection = found->second;
    planned.target = FileURL(planned.collection.url.path() + "/files" + file.path());
    planned.anchored = FileURL(planned.collection.anchored().path() + "/files" + file.path());
    validateCollection(planned.collection);

    const fs::path folders = fs::path("files") / fs::path(file.path()).relative_path().parent_path();
    try {
        onDestination(planned.collection.url, [&] { planned.collection.folder->makeFolders(folders, kCollectionMode); });
    } catch (const fs::filesystem_error& error) {
        Log::error(kLogCategory, std::string("Could not make a folder in the collection folder: ") + error.what());
        throw TransferError::destinationUnavailable(planned.target.deletingLastPathComponent());
    }
    return planned;
}

void CleanupTransferService::copyAcrossVolumes(const PlannedFile& file, const PreparedSelection& selection) const {
    const FileURL& source = file.asset->url;
    // Open from before the copy to the removal: the file checked, copied and removed is this one,
    // whatever happens at its path meanwhile.
    ReadableFile original(source.fsPath());
    const struct stat opened = descriptorStatus(original.descriptor(), source);
    requireUnchanged(*file.asset);
    if (!sameEntry(opened, entryStatus(source))) throw TrashError::selectedItemChanged(source);

    // Takes the copy back out of the collection, with the folders made for it that it leaves empty.
    bool copied = false;
    const auto takeBackCopy = [&] {
        std::error_code ignored;
        if (copied) fs::remove(file.anchored.fsPath(), ignored);
        const fs::path collection = file.collection.anchored().fsPath();
        for (auto folder = file.anchored.fsPath().parent_path();
             folder != collection && fs::is_empty(folder, ignored) && !ignored;
             folder = folder.parent_path()) {
            if (!fs::remove(folder, ignored)) break;
        }
    };
    try {
        // A failed copy removes what it wrote itself.
        onDestination(file.collection.url, [&] { copyItem_(source, file.anchored); });
        copied = true;
    } catch (...) {
        takeBackCopy();
        throw;
    }
    try {
        if (digest(original) != digest(file.anchored)) throw TransferError::copyVerificationFailed(source);
        TrashService().validateRetainedCopies(selection.retentionChecks, source);
        if (beforeRemovingSource_) beforeRemovingSource_(source);
        removeCopiedOriginal(source, original, opened, file.asset->identity);
    } catch (const TransferError& error) {
        if (!error.keepsCopy()) takeBackCopy();
        throw;
    } catch (...) {
        takeBackCopy();
        throw;
    }
}

void CleanupTransferService::transfer(const PlannedFile& file, const PreparedSelection& selection) const {
    const FileURL& source = file.asset->url;
    requireUnchanged(*file.asset);
    TrashService().validateRetainedCopies(selection.retentionChecks, source);
    // Should the name be taken after this check, the file still lands in the folder held.
    validateCollection(file.collection);
    if (!sameVolume_(source, file.root)) return copyAcrossVolumes(file, selection);
    try {
        moveItem_(source, file.anchored);
    } catch (const fs::filesystem_error& error) {
        // Two file systems behind one mount (btrfs subvolumes): copy and verify instead.
        if (error.code() != std::errc::cross_device_link) throw;
        copyAcrossVolumes(file, selection);
    }
}

void CleanupTransferService::recordBatch(CleanupOperationJournal& journal, const std::vector<PlannedFile>& files,
                                         std::string_view state) {
    if (files.empty()) return;
    std::vector<CleanupOperationJournal::Item> items;
    std::vector<Collection> collections;
    for (const auto& file : files) {
        items.push_back({file.asset->url, state == CleanupOperationJournal::kPending ? file.target : movedTo(file)});
        if (std::none_of(collections.begin(), collections.end(),
                         [&](const Collection& c) { return c.url == file.collection.url; })) {
            collections.push_back(file.collection);
        }
    }
    journal.recordAll(items, state);
    // The marker goes into the folder held, wherever its name now leads.
    for (const auto& collection : collections) journal.copyReceipt(collection.anchored());
}

CleanupTransferService::Failure CleanupTransferService::stopped(Run& run, const FileURL& source,
                                                                std::exception_ptr error) {
    if (run.result.movedAssetURLs.empty() && run.result.copiedAssetURLs.empty()) {
        // Nothing went into the run's collection folders: they go again, and a name taken from one
        // of them before its first file is said as such.
        try {
            std::rethrow_exception(error);
        } catch (const TransferError& failure) {
            if (failure.kind() == TransferError::Kind::collectionMoved) {
                error = std::make_exception_ptr(TransferError::collectionTaken(*failure.url()));
            }
        } catch (...) {
        }
        for (const auto& [root, collection] : run.collections) {
            if (!discardUnused(*collection.folder)) continue;
            auto& made = run.result.collectionURLs;
            made.erase(std::remove(made.begin(), made.end(), collection.url), made.end());
        }
    }
    return Failure(run.result, source, std::move(error));
}

CleanupTransferService::Result CleanupTransferService::move(const PreparedSelection& selection,
                                                            const CleanupDestination& destination) const {
    TrashService().revalidatedCleanupTargets(selection);
    const FileURL directory = journalDirectory_ ? *journalDirectory_ : CleanupOperationJournal::defaultDirectory();
    CleanupOperationJournal journal(directory);
    Run run;
    run.journal = &journal;
    run.result.receiptURL = journal.url();

    const auto& assets = selection.requestedAssets;
    for (std::size_t start = 0; start < assets.size(); start += CleanupOperationJournal::kBatchSize) {
        const std::size_t end = std::min(assets.size(), start + CleanupOperationJournal::kBatchSize);
        // Every file of the batch is checked and given its place; a file that fails here ends the
        // batch before it, and the run once the files before it have moved.
        std::vector<PlannedFile> planned;
        std::exception_ptr failure;
        const FileURL* stoppedFile = nullptr;
        for (std::size_t i = start; i < end; ++i) {
            try {
                planned.push_back(plan(run, assets[i], destination, selection));
            } catch (const std::exception&) {
                failure = std::current_exception();
                stoppedFile = &assets[i].url;
                break;
            }
        }
        if (planned.empty()) throw stopped(run, *stoppedFile, failure);
        try {
            recordBatch(journal, planned, CleanupOperationJournal::kPending);
        } catch (const std::exception&) {
            throw stopped(run, planned.front().asset->url, std::current_exception());
        }
        std::vector<PlannedFile> moved;
        for (const auto& file : planned) {
            try {
                // A quit stops the run between whole files; what moved stays recorded as moved.
                cancellation::checkCancellation();
                transfer(file, selection);
            } catch (const std::exception& itemFailure) {
                const auto error = std::current_exception();
                const auto* transferError = dynamic_cast<const TransferError*>(&itemFailure);
                const bool copied = transferError && transferError->keepsCopy();
                if (copied) run.result.copiedAssetURLs.push_back(file.asset->url);
                try {
                    recordBatch(journal, moved, CleanupOperationJournal::kMoved);
                    if (copied) recordBatch(journal, {file}, CleanupOperationJournal::kCopied);
                } catch (const std::exception&) {
                    // The failure that stopped the run is the one reported.
                }
                throw stopped(run, file.asset->url, error);
            }
            run.result.movedAssetURLs.push_back(file.asset->url);
            moved.push_back(file);
        }
        try {
            recordBatch(journal, moved, CleanupOperationJournal::kMoved);
        } catch (const std::exception&) {
            throw stopped(run, moved.back().asset->url, std::current_exception());
        }
        if (failure) throw stopped(run, *stoppedFile, failure);
    }
    return run.result;
}

} // namespace veradon
