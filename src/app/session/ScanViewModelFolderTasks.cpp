// Folder tasks of the scan session model: comparing the folder a new file arrived in with the
// folder of a library file, merging one into the other, and recovering merges a crash
// interrupted. Each task holds an operation on the
// update gate for its whole run and the foreground workload lease while it works; the lease wait,
// the file work and the clean-up of the resolved incoming events run on a worker thread, and the
// outcome is applied on the main thread.

#include <filesystem>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "app/update/UpdateGateOperation.hpp"
#include "core/base/Localization.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"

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

// What the recoveries of interrupted merges a folder task made said, gathered on its worker and
// read on the main thread once the task is over.
using RecoveryMessages = std::shared_ptr<std::vector<std::string>>;

// The folder service of a task: its recoveries noted in `recovered`, its progress told to `progress`.
// A test may hold the merge at its checkpoints through `checkpointGate`.
FolderComparisonService folderService(const RecoveryMessages& recovered,
                                      FolderComparisonService::ProgressReporter progress = {},
                                      std::function<void(const MergeCheckpoint&)> checkpointGate = {}) {
    FolderComparisonService::Collaborators collaborators;
    collaborators.faultInjector = std::move(checkpointGate);
    collaborators.recoveryReporter = [recovered](const MergeRecoveryReport& report) {
        recovered->push_back(report.message());
    };
    collaborators.progressReporter = std::move(progress);
    return FolderComparisonService(std::move(collaborators));
}

} // namespace

template <typename Result>
void ScanViewModel::performFolderTask(std::function<Result(const std::vector<ScopedFolderRoot>&)> operation,
                                      std::function<void(const Result&)> afterLease,
                                      std::function<void(std::optional<Result>)> done, std::stop_token stop) {
    std::vector<ScopedFolderRoot> roots = scopedFolderRoots();
    auto gate = std::make_shared<UpdateGateOperation>();
    BackgroundActivity::startLong([this, roots = std::move(roots), operation = std::move(operation),
            afterLease = std::move(afterLease), done = std::move(done), gate, stop = std::move(stop),
            database = services_->store->databaseURL(), main = main_]() mutable {
        std::optional<Result> value;
        std::optional<std::string> failure;
        try {
            auto lease = MonitorWorkloadLease::foreground(database);
            // Stopped by the caller's Cancel or by the quit, whichever comes first.
            LinkedStopSource cancel(cancellation::currentToken());
            const std::stop_callback onCancel(stop, [&cancel] { cancel.requestStop(); });
            const cancellation::Scope cancellable(cancel.token());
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
    const auto recovered = std::make_shared<std::vector<std::string>>();
    performFolderTask<FolderComparisonResult>(
        [newFile, libraryFile, recovered](const std::vector<ScopedFolderRoot>& roots) {
            const FileURL incomingFolder =
                ScopedFolderRoot::descendantURL(newFile.deletingLastPathComponent(), roots);
            const FileURL existingFolder =
                ScopedFolderRoot::descendantURL(libraryFile.deletingLastPathComponent(), roots);
            requireFile(newFile, ScopedFolderRoot::descendantURL(newFile, roots));
            requireFile(libraryFile, ScopedFolderRoot::descendantURL(libraryFile, roots));
            return folderService(recovered).compare(incomingFolder, existingFolder);
        },
        {},
        [this, recovered, done = std::move(done)](std::optional<FolderComparisonResult> result) {
            addMergeRecoveryMessages(*recovered);
            done(std::move(result));
        });
}

void ScanViewModel::mergeIncomingFolders(const FolderComparisonResult& comparison, FolderComparisonSide targetSide,
                                         FolderMergeReady done, FolderMergeProgressed progress, std::stop_token stop) {
    // The events of the new folder as the caller knows it, at any depth, whichever side receives.
    const std::string incomingFolderPath = AppSettingsSnapshot::normalizedFolderPath(comparison.incomingFolder.path());
    const auto recovered = std::make_shared<std::vector<std::string>>();
    FolderComparisonService::ProgressReporter reporter;
    if (progress) {
        reporter = [main = main_, progress = std::move(progress)](const MergeProgress& step) {
            main->post([progress, step] { progress(step); });
        };
    }
    performFolderTask<FolderMergeResult>(
        [comparison, targetSide, recovered, reporter, gate = environment_.mergeCheckpointGate](
            const std::vector<ScopedFolderRoot>& roots) {
            return folderService(recovered, reporter, gate).mergeFolders(securityScopedComparison(comparison, roots),
                                                                         targetSide);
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
        [this, recovered, done = std::move(done)](std::optional<FolderMergeResult> result) {
            addMergeRecoveryMessages(*recovered);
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
        },
        std::move(stop));
}

void ScanViewModel::recoverInterruptedMerges(std::function<void()> done) {
    // Without a journal there is nothing to recover: no worker, no lease.
    bool journalsLeft = true;
    try {
        journalsLeft = !MergeJournalStore(FolderComparisonService().journalDirectory()).journalFiles().empty();
    } catch (const std::exception&) {
    }
    if (!journalsLeft) {
        if (done) done();
        return;
    }
    const auto recovered = std::make_shared<std::vector<std::string>>();
    performFolderTask<std::vector<std::string>>(
        [recovered](const std::vector<ScopedFolderRoot>&) {
            std::vector<std::string> failures;
            for (const auto& failure : folderService(recovered).recoverAllPendingTransactions()) {
                failures.push_back(
                    L10n::format("A folder merge that was interrupted could not be undone yet: %@", {std::string(failure.what())}));
            }
            return failures;
        },
        {},
        [this, recovered, done = std::move(done)](std::optional<std::vector<std::string>> failures) {
            if (failures) recovered->insert(recovered->end(), failures->begin(), failures->end());
            addMergeRecoveryMessages(*recovered);
            if (done) done();
        });
}

void ScanViewModel::addMergeRecoveryMessages(const std::vector<std::string>& messages) {
    if (messages.empty()) return;
    std::string text = mergeRecoveryMessage_.value_or("");
    for (const auto& message : messages) text += (text.empty() ? "" : "\n\n") + message;
    mergeRecoveryMessage_ = std::move(text);
    emit mergeRecoveryChanged();
}

void ScanViewModel::dismissMergeRecoveryMessage() {
    if (!mergeRecoveryMessage_) return;
    mergeRecoveryMessage_.reset();
    emit mergeRecoveryChanged();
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
