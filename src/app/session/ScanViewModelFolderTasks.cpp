// Folder tasks of the scan session model: comparing the folder a new file arrived in with the
// folder of a library file, and merging one into the other. Each task holds an operation on the
// update gate for its whole run and the foreground workload lease while it works; the lease wait,
// the file work and the clean-up of the resolved incoming events run on a worker thread, and the
// outcome is applied on the main thread.

#include <filesystem>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "app/update/UpdateGateOperation.hpp"
#include "core/base/Localization.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/files/VolumeLocation.hpp"

namespace veradon {
namespace {

bool itemExists(const FileURL& url) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(url.fsPath(), error));
}

// Throws when the file is gone: the disk it lies on is disconnected, or the file itself is missing.
void requireFile(const FileURL& scannedURL, const FileURL& mappedURL) {
    if (itemExists(mappedURL)) return;
    if (auto volume = ScanViewModel::disconnectedVolumeName(scannedURL)) {
        throw FolderComparisonError(FolderComparisonError::Kind::volumeUnavailable, *volume);
    }
    throw FolderComparisonError(FolderComparisonError::Kind::selectedFileMissing, scannedURL.lastPathComponent());
}

} // namespace

template <typename Result>
void ScanViewModel::performFolderTask(std::function<Result(const std::vector<ScopedFolderRoot>&)> operation,
                                      std::function<void(const Result&)> afterLease,
                                      std::function<void(std::optional<Result>)> done) {
    std::vector<ScopedFolderRoot> roots = scopedFolderRoots();
    auto gate = std::make_shared<UpdateGateOperation>();
    BackgroundActivity::startLong([this, roots = std::move(roots), operation = std::move(operation),
            afterLease = std::move(afterLease), done = std::move(done), gate,
            database = services_->store->databaseURL(), main = main_]() mutable {
        std::optional<Result> value;
        std::optional<std::string> failure;
        try {
            auto lease = MonitorWorkloadLease::foreground(database);
            value = operation(roots);
            // Given back (and the agent woken) before anything else happens.
            lease.reset();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = L10n::tr("The folder task failed.");
        }
        if (value && afterLease) afterLease(*value);
        main->post([this, value = std::move(value), failure = std::move(failure), gate, done = std::move(done)] {
            if (failure) setErrorMessage(*failure);
            gate->end();
            done(value);
        });
    });
}

void ScanViewModel::compareIncomingFolders(const VideoAsset& incomingAsset, const VideoAsset& existingAsset,
                                           FolderComparisonReady done) {
    const FileURL newFile = incomingAsset.url;
    const FileURL libraryFile = existingAsset.url;
    performFolderTask<FolderComparisonResult>(
        [newFile, libraryFile](const std::vector<ScopedFolderRoot>& roots) {
            const FileURL incomingFolder =
                ScopedFolderRoot::descendantURL(newFile.deletingLastPathComponent(), roots);
            const FileURL existingFolder =
                ScopedFolderRoot::descendantURL(libraryFile.deletingLastPathComponent(), roots);
            requireFile(newFile, ScopedFolderRoot::descendantURL(newFile, roots));
            requireFile(libraryFile, ScopedFolderRoot::descendantURL(libraryFile, roots));
            return FolderComparisonService().compare(incomingFolder, existingFolder);
        },
        {}, std::move(done));
}

void ScanViewModel::mergeIncomingFolders(const FolderComparisonResult& comparison, FolderComparisonSide targetSide,
                                         FolderMergeReady done) {
    // The events of the new folder as the caller knows it, at any depth, whichever side receives.
    const std::string incomingFolderPath = AppSettingsSnapshot::normalizedFolderPath(comparison.incomingFolder.path());
    performFolderTask<FolderMergeResult>(
        [comparison, targetSide, gate = environment_.mergeCheckpointGate](const std::vector<ScopedFolderRoot>& roots) {
            FolderComparisonService::Collaborators collaborators;
            collaborators.faultInjector = gate;
            const auto service = gate ? FolderComparisonService(std::move(collaborators)) : FolderComparisonService();
            return service.mergeFolders(securityScopedComparison(comparison, roots), targetSide);
        },
        [store = services_->store, incomingFolderPath](const FolderMergeResult&) {
            try {
                std::set<std::string> ids;
                for (const auto& event : store->incomingDuplicateEvents(std::string_view(incomingFolderPath))) {
                    ids.insert(event.id);
                }
                store->removeIncomingDuplicateEvents(ids);
            } catch (...) {
                // The merge stands; the events stay until the review removes them.
            }
        },
        [this, done = std::move(done)](std::optional<FolderMergeResult> result) {
            // The caller hears of the merge once the mirror no longer shows the deleted events; then
            // the other windows and the agent are told.
            if (result) {
                refreshIncomingState([this, done, result] {
                    done(result);
                    announceIncomingEventsChanged();
                });
            } else {
                done(std::move(result));
            }
        });
}

FolderComparisonResult ScanViewModel::securityScopedComparison(const FolderComparisonResult& comparison,
                                                               const std::vector<ScopedFolderRoot>& roots) {
    FolderComparisonResult mapped = comparison;
    mapped.incomingFolder = ScopedFolderRoot::descendantURL(comparison.incomingFolder, roots);
    mapped.existingFolder = ScopedFolderRoot::descendantURL(comparison.existingFolder, roots);
    for (auto& item : mapped.items) {
        if (item.incomingURL) item.incomingURL = ScopedFolderRoot::descendantURL(*item.incomingURL, roots);
        if (item.existingURL) item.existingURL = ScopedFolderRoot::descendantURL(*item.existingURL, roots);
    }
    return mapped;
}

std::optional<std::string> ScanViewModel::disconnectedVolumeName(const FileURL& url) {
    return veradon::disconnectedVolumeName(AppSettingsSnapshot::normalizedFolderPath(url.path()));
}

} // namespace veradon
