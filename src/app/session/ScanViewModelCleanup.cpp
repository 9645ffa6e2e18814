// The cleanup of ScanViewModel: a selection becomes a checked request (TrashConfirmation), the
// request moves to the Trash, a network recycle bin or a collection folder, and the outcome leaves
// the result. File checks, destination probes, moves and the workload lease run on worker threads;
// the main thread only builds the inputs and applies the outcome.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/cleanup/CleanupPlanner.hpp"
#include "app/fileops/transfer/CleanupDestinationResolver.hpp"
#include "app/fileops/transfer/CleanupTransferFailure.hpp"
#include "app/fileops/transfer/CleanupTransferService.hpp"
#include "app/fileops/trash/BatchFailure.hpp"
#include "app/fileops/trash/TrashError.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/EnumCodec.hpp"
#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/text/LocalizedText.hpp"

namespace veradon {
namespace {

// The run stopped between files because the application quits.
bool stoppedByQuit(const std::exception_ptr& underlying) {
    try {
        // The cause is stored as an exception_ptr, so its type shows only by throwing it again.
        // The null check comes first because rethrowing a null pointer is undefined; no cause
        // counts as no quit.
        if (underlying) std::rethrow_exception(underlying);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The decisions left once the `removed` copies leave the result. A decision that named a removed
// copy is kept for a byte-identical twin that stays (`twinOf`), as byte copies show one video and
// their other decisions may name only the copy that left; a pair already decided keeps its own.
std::vector<MatchDecision> decisionsWithout(const std::vector<MatchDecision>& decisions, const std::set<std::string>& removed,
                                            const std::unordered_map<std::string, std::string>& twinOf) {
    // Puts the two ids in order, so that A-B and B-A give the same key. std::minmax returns
    // references into `d`; the set stores its own copies on insert.
    const auto pair = [](const MatchDecision& d) {
        return std::minmax(d.leftAssetID, d.rightAssetID);
    };
    std::vector<MatchDecision> kept;
    std::set<std::pair<std::string, std::string>> decided;
    // First pass: decisions between two staying copies go in unchanged and claim their pair. It
    // must finish before the second pass, or a carried decision could take the place of a pair's
    // own.
    for (const auto& decision : decisions) {
        if (removed.contains(decision.leftAssetID) || removed.contains(decision.rightAssetID)) continue;
        kept.push_back(decision);
        decided.insert(pair(decision));
    }
    // Second pass: decisions that lost an end. With A removed and B its twin, A-C becomes B-C; if
    // B-C was kept above, the carried one is dropped.
    for (const auto& decision : decisions) {
        if (!removed.contains(decision.leftAssetID) && !removed.contains(decision.rightAssetID)) continue;
        MatchDecision carried = decision;
        bool hasTwins = true;
        for (std::string* end : {&carried.leftAssetID, &carried.rightAssetID}) {
            if (!removed.contains(*end)) continue;
            const auto twin = twinOf.find(*end);
            // Stays false once one removed end has no twin, so a half-rewritten decision is
            // discarded below.
            hasTwins = hasTwins && twin != twinOf.end();
            if (hasTwins) *end = twin->second;
        }
        // The insert stands last so that a pair is claimed only by a decision that is really kept.
        // A decision between a copy and its own twin, A-B with A replaced by B, would become B-B
        // and is dropped too.
        if (!hasTwins || carried.leftAssetID == carried.rightAssetID || !decided.insert(pair(carried)).second) continue;
        // The id is built from both ends, so it has to follow the rewritten ids; left and right
        // keep their order here, unlike in the sorted key.
        carried.id = carried.leftAssetID + "::" + carried.rightAssetID;
        kept.push_back(std::move(carried));
    }
    return kept;
}

// Shared by prepareAlternativeCleanup and moveSelectedToTrash, which both compare the live
// selection with one recorded earlier.
std::string selectionChangedMessage() {
    return L10n::tr("The cleanup selection changed after confirmation. Review it and try again.");
}

// What the preparation worker is given: plain values only.
struct PreparationInput {
    std::vector<ScopedFolderRoot> roots;
    // Where each moving file is now, with the identity the scan recorded for it.
    std::vector<AssetExpectation> expectations;
    std::vector<FileURL> folderURLs;
    // One entry for each group that loses a copy: what leaves and what is expected to stay.
    std::vector<RetentionCheck> retentionChecks;
    std::vector<FileURL> scannedURLs; // the moving files as scanned, for the destination probe
    bool forceAlternative = false;
};

// Both results of one worker pass; prepareSelectedTrash moves them into the TrashConfirmation on
// the main thread.
struct PreparationOutput {
    PreparedSelection prepared;
    CleanupDestinationOptions options;
};

// Checks the selection first and then works out the destinations. If the check throws, no
// destination is probed and the exception reaches the caller's catch.
PreparationOutput runPreparation(const PreparationInput& input, const TrashService::TrashItem& trashItem) {
    std::vector<FileURL> rootURLs;
    rootURLs.reserve(input.roots.size());
    for (const auto& root : input.roots) rootURLs.push_back(root.url);
    const TrashService service(std::nullopt, trashItem);
    PreparationOutput output;
    output.prepared =
        service.prepareCleanupSelection(input.expectations, input.folderURLs, rootURLs, input.retentionChecks);
    output.options = CleanupDestinationResolver{}.options(input.scannedURLs, input.forceAlternative);
    return output;
}

} // namespace

// What a cleanup run did, computed on its worker.
struct ScanViewModel::CleanupOutcome {
    // A subset of removedAssetIDs. The report counts these, and a failed run uses them to decide
    // what stays selected.
    std::set<std::string> movedAssetIDs;   // grouped assets whose files moved
    std::set<std::string> removedAssetIDs; // every asset of the result whose file moved
    std::vector<FileURL> collectionURLs;
    std::optional<FileURL> receiptURL;
    // Filled by the Trash route; a transfer reports no moved folders, so it stays 0 there.
    std::size_t movedFolderCount = 0;
    // Empty after a full success. When set, applyCleanupOutcome keeps the unmoved files selected
    // for another try.
    std::optional<std::string> failureMessage;
    bool trashUnavailable = false;
};

// ---- plan, validation, errors ------------------------------------------------------------------

CleanupPlan ScanViewModel::currentCleanupPlan() const {
    // Built anew from the live selection on each call, which lets moveSelectedToTrash compare it
    // with the plan that was confirmed.
    return CleanupPlanner::cleanupPlan(*groups_, selectedAssetIDs_, selectedFolderPaths_, protectedFolderPaths_);
}

// Returns false with an error already shown, so callers just stop. Copies marked Keep are looked
// for in the direct selection and in the plan's affected ids, as the plan is also built from
// selected folders.
bool ScanViewModel::validateCleanupSelection(const CleanupPlan& plan) {
    const bool touchesKeeper = std::any_of(manualKeeperAssetIDs_.begin(), manualKeeperAssetIDs_.end(), [&](const auto& id) {
        return selectedAssetIDs_.contains(id) || plan.affectedAssetIDs.contains(id);
    });
    if (touchesKeeper) {
        setErrorMessage(L10n::tr("A copy marked Keep cannot be moved to Trash. Review the selection and try again."));
        return false;
    }
    if (plan.isSafeToMove()) return true;
    reportUnsafeSelection(plan);
    return false;
}

// Brings a path into one spelling. The comparisons of an error's file and of moved files with the
// assets put both sides through it, because they compare plain strings.
std::string ScanViewModel::canonicalFilePath(const FileURL& url) {
    return AppSettingsSnapshot::normalizedFolderPath(TrashService::canonicalPath(url));
}

// Shows the error and, for a TrashError that names a file, records that file and its asset so that
// keepErrorFile can deselect it. `error` must not be null, as it is rethrown to find its type.
void ScanViewModel::presentTrashError(const std::exception_ptr& error, const std::vector<VideoAsset>& selectedAssets) {
    std::optional<FileURL> fileURL;
    std::optional<std::string> assetID;
    std::string message = describeError(error, L10n::tr("The cleanup failed."));
    try {
        std::rethrow_exception(error);
    } catch (const TrashError& trashError) {
        fileURL = trashError.affectedFileURL();
    } catch (...) {
    }
    if (fileURL) {
        // The error may name the file under its resolved root while the assets hold their scanned
        // URLs, so both are made canonical first. Without a match the asset id stays empty and
        // only the URL is kept.
        const std::string path = canonicalFilePath(*fileURL);
        for (const auto& asset : selectedAssets) {
            if (canonicalFilePath(asset.url) == path) {
                assetID = asset.id;
                break;
            }
        }
    }
    // Stored before the message is set, so that whatever reacts to the message change finds the
    // file that belongs to it.
    errorFileURL_ = std::move(fileURL);
    errorFileAssetID_ = std::move(assetID);
    errorMessage_.reset(); // the banner shows the new file even when the text is the same
    setErrorMessage(std::move(message));
}

void ScanViewModel::dismissError() {
    errorFileURL_.reset();
    errorFileAssetID_.reset();
    // Clearing an existing message goes through its setter. With no message to clear, the signal
    // is sent directly, because the file fields were reset as well.
    if (errorMessage_) {
        setErrorMessage(std::nullopt);
    } else {
        emit errorChanged();
    }
}

// Takes the file named by the error out of the selection, so that the rest can be tried again.
// Without such a file it just dismisses the error.
void ScanViewModel::keepErrorFile() {
    if (!errorFileURL_) {
        dismissError();
        return;
    }
    if (errorFileAssetID_) {
        std::set<std::string> selection = selectedAssetIDs_;
        selection.erase(*errorFileAssetID_);
        setSelectedAssetIDs(std::move(selection));
    }
    const std::string path = canonicalFilePath(*errorFileURL_);
    std::set<std::string> folders = selectedFolderPaths_;
    // A selected folder that holds the file would still take it along, so it is deselected too.
    // The added slash keeps "/a/b" from matching "/a/bc/x".
    std::erase_if(folders, [&](const std::string& folder) { return folder == path || path.starts_with(folder + "/"); });
    setSelectedFolderPaths(std::move(folders));
    // Comes last because it clears the file URL and asset id read above.
    dismissError();
}

// An equal report is not stored again and sends no signal.
void ScanViewModel::setCleanupReport(std::optional<CleanupReport> report) {
    if (cleanupReport_ == report) return;
    cleanupReport_ = std::move(report);
    emit cleanupReportChanged();
}

// ---- roots ---------------------------------------------------------------------------------------

std::vector<ScopedFolderRoot> ScanViewModel::scopedFolderRoots() const {
    std::vector<ScopedFolderRoot> roots;
    for (const auto& folder : authorizedFolders_) {
        auto url = services_->folders->resolvedURL(folder);
        if (!url) continue; // its files keep their scanned URLs
        // Pairs the normalized folder path with the URL it resolves to now;
        // ScopedFolderRoot::descendantURL uses these pairs to place a scanned file under its
        // resolved root.
        roots.push_back({AppSettingsSnapshot::normalizedFolderPath(folder.path), std::move(*url)});
    }
    return roots;
}

// ---- preparation -------------------------------------------------------------------------------

void ScanViewModel::prepareSelectedTrash(bool forceAlternative, ConfirmationReady done) {
    // Each refusal calls `done` with nullopt, so the caller is never left waiting. That call can
    // come before this method returns; a prepared confirmation arrives later, from the worker's
    // post.
    if (isScanning_ || isScanArchiveOperationInProgress() || isRestoringLastAnalysis_) return done(std::nullopt);
    const CleanupPlan plan = currentCleanupPlan();
    if (!validateCleanupSelection(plan)) return done(std::nullopt);
    if (plan.totalItemCount() < 1 || isMovingToTrash_ || isPreparingTrashSelection_) return done(std::nullopt);

    PreparationInput input;
    input.roots = scopedFolderRoots();
    input.forceAlternative = forceAlternative;
    // Holds on to the current groups while `members` points into their assets.
    const Groups groups = groups_;
    const std::set<std::string> selection = selectedAssetIDs_;

    std::unordered_map<std::string, const VideoAsset*> members;
    for (const auto& group : *groups) {
        for (const auto& asset : group.assets) members[asset.id] = &asset;
    }
    std::vector<VideoAsset> moving;
    for (const auto& id : plan.affectedAssetIDs) {
        const auto found = members.find(id);
        // An affected id that is in no group has no asset to check and is skipped.
        if (found == members.end()) continue;
        const VideoAsset& asset = *found->second;
        // Protected files stay out of the request even when the plan lists them.
        if (protectedFolderPaths_.contains(asset.folderPath()) || asset.isProtected) continue;
        moving.push_back(asset);
    }
    for (const auto& asset : moving) {
        // Without the identity from the scan there is nothing to compare the file on disk with.
        // One such file ends the whole request, before the preparing flag is set or a worker
        // starts.
        if (!asset.fileIdentitySnapshot) {
            presentTrashError(std::make_exception_ptr(TrashError::scanIdentityUnavailable(asset.url)), moving);
            return done(std::nullopt);
        }
        input.expectations.push_back({ScopedFolderRoot::descendantURL(asset.url, input.roots), *asset.fileIdentitySnapshot});
        input.scannedURLs.push_back(asset.url);
    }
    for (const auto& path : plan.folderPaths) {
        input.folderURLs.push_back(ScopedFolderRoot::descendantURL(FileURL(path, true), input.roots));
    }
    // For a group A, B, C of which A leaves, the check lists A as selected and B and C as
    // retained.
    for (const auto& group : *groups) {
        RetentionCheck check;
        for (const auto& asset : group.assets) {
            if (plan.affectedAssetIDs.contains(asset.id)) {
                check.selectedURLs.push_back(asset.url);
            } else if (asset.fileIdentitySnapshot) {
                check.retainedAssets.push_back(
                    {ScopedFolderRoot::descendantURL(asset.url, input.roots), *asset.fileIdentitySnapshot});
            }
        }
        // A group that loses nothing needs no check.
        if (!check.selectedURLs.empty()) input.retentionChecks.push_back(std::move(check));
    }

    // Blocks a second preparation until `finish` clears it, on success and on failure alike.
    setIsPreparingTrashSelection(true);
    // Runs on the main thread through the post below. It is mutable because it moves `moving` and
    // `done` out of its captures, so it can be called just once.
    auto finish = [this, done = std::move(done), moving, selection, plan](
                      std::variant<PreparationOutput, std::exception_ptr> result) mutable {
        setIsPreparingTrashSelection(false);
        if (auto* error = std::get_if<std::exception_ptr>(&result)) {
            presentTrashError(*error, moving);
            return done(std::nullopt);
        }
        auto& output = std::get<PreparationOutput>(result);
        TrashConfirmation confirmation;
        confirmation.prepared = std::move(output.prepared);
        confirmation.destinationOptions = std::move(output.options);
        // The selection as it was when the preparation began, not as it is now. A change made
        // while the worker ran therefore shows up as a mismatch in moveSelectedToTrash.
        confirmation.selectedAssetIDs = selection;
        confirmation.affectedAssetIDs = plan.affectedAssetIDs;
        confirmation.selectedFolderPaths = plan.folderPaths;
        confirmation.affectedGroupCount = plan.affectedGroupCount;
        confirmation.cleanupPlan = plan;
        // The review list follows the locale's path order; files that compare equal keep the order
        // they had in the plan.
        std::stable_sort(moving.begin(), moving.end(), [](const VideoAsset& a, const VideoAsset& b) {
            return text::localizedStandardCompare(a.url.path(), b.url.path()) < 0;
        });
        confirmation.reviewAssets = std::move(moving);
        done(std::move(confirmation));
    };
    // The captures are evaluated here on the main thread, so the worker gets the database URL and
    // the trash function as values and does not read the view model for them.
    BackgroundActivity::startLong([input = std::move(input), finish = std::move(finish),
            database = services_->store->databaseURL(), trashItem = environment_.trashItem, main = main_]() mutable {
        std::variant<PreparationOutput, std::exception_ptr> result;
        try {
            // The lease lives in the try block, so it ends before the result is posted.
            const auto lease = MonitorWorkloadLease::foreground(database);
            result = runPreparation(input, trashItem);
        } catch (...) {
            // Carried over as a value so that `finish` still runs; otherwise the preparing flag
            // would stay set and `done` would not be called.
            result = std::current_exception();
        }
        main->post([finish = std::move(finish), result = std::move(result)]() mutable { finish(std::move(result)); });
    });
}

// Repeats a cleanup toward another destination for the files the Trash could not take. The report
// must still be the one on show, and the selection must be exactly the one it recorded.
void ScanViewModel::prepareAlternativeCleanup(const CleanupReport& report, ConfirmationReady done) {
    if (!cleanupReport_ || cleanupReport_->id != report.id || !report.canChooseAlternative) return done(std::nullopt);
    if (selectedAssetIDs_ != report.alternativeSelection) {
        setErrorMessage(selectionChangedMessage());
        return done(std::nullopt);
    }
    prepareSelectedTrash(true, [report, done = std::move(done)](std::optional<TrashConfirmation> confirmation) {
        // Travels with the confirmation so that applyCleanupOutcome can combine the first run's
        // report with the second.
        if (confirmation) confirmation->previousReport = report;
        done(std::move(confirmation));
    });
}

// Asks for a folder and then for a confirmation, and hands both to moveSelectedToTrash. Nothing
// moves if either step is declined.
void ScanViewModel::chooseCleanupFolder(const TrashConfirmation& confirmation) {
    if (confirmation.selectedFileCount() == 0) return;
    const auto dialogs = environment_.fileDialogs;
    const auto prompts = environment_.prompts;
    if (!dialogs || !prompts) return;
    const FileDialogService::FolderRequest request{
        L10n::tr("Choose Folder"),
        L10n::tr("Choose where to collect the selected duplicates. Veradon will create a separate folder and open "
                 "it in Finder."),
        false, true};
    dialogs->chooseFolders(request, [this, alive = lifetime(), confirmation, prompts](
                                        std::optional<std::vector<FileURL>> urls) {
        // The answer can arrive after the view model is gone, so `alive` is tested before any
        // member is used. The prompt's callback does the same.
        if (alive.expired() || !urls || urls->empty()) return;
        const FileURL folder = urls->front();
        std::string message = L10n::plural(
            "Move %d selected video to %@. Its original folder structure will be preserved. Original folders will "
            "be kept. At least one copy will remain in each duplicate group.",
            "Move %d selected videos to %@. Their original folder structure will be preserved. Original folders will "
            "be kept. At least one copy will remain in each duplicate group.",
            confirmation.selectedFileCount(), {confirmation.selectedFileCount(), folder.path()});
        if (confirmation.bundleAssetCount() > 0) {
            // The set names each program once and in sorted order, however many of its bundles are
            // touched.
            std::set<std::string> software;
            for (const auto& asset : confirmation.selectedVideos()) {
                if (asset.bundleContext) software.insert(std::string(rawValue(asset.bundleContext->software)));
            }
            std::string names;
            for (const auto& name : software) names += (names.empty() ? "" : ", ") + name;
            message += "\n\n" + L10n::format("Warning: some videos are in %@ bundles.", {names});
        }
        if (confirmation.taggedAssetCount() > 0) {
            message += "\n" + L10n::plural("%d selected file has tags.", "%d selected files have Finder tags.",
                                            confirmation.taggedAssetCount());
        }
        prompts->ask({L10n::tr("Move selected files to this folder?"), message,
                      {L10n::tr("Move Files"), L10n::tr("Cancel")}},
                     [this, alive, confirmation, folder](int button) {
                         // Button 0 is Move Files, the first label above; any other answer leaves
                         // the files alone.
                         if (alive.expired() || button != 0) return;
                         moveSelectedToTrash(confirmation, CleanupDestination::folder(folder));
                     });
    });
}

// ---- execution -----------------------------------------------------------------------------------

void ScanViewModel::moveSelectedToTrash(const TrashConfirmation& confirmation, const CleanupDestination& destination) {
    if (isScanning_ || isScanArchiveOperationInProgress() || isRestoringLastAnalysis_ || isCleanupOperationInProgress()) {
        return;
    }
    const CleanupPlan plan = currentCleanupPlan();
    if (!validateCleanupSelection(plan)) return;
    if (confirmation.selectedAssetIDs != selectedAssetIDs_ || confirmation.affectedAssetIDs != plan.affectedAssetIDs ||
        confirmation.selectedFolderPaths != plan.folderPaths) {
        setErrorMessage(selectionChangedMessage());
        return;
    }
    cancelSelectionTask();
    // Set before the worker starts and cleared in applyCleanupOutcome, once the result has been
    // rebuilt.
    setIsMovingToTrash(true);
    // The worker keeps the groups and assets of this moment, and matches the moved paths against
    // them even if the members are replaced meanwhile.
    BackgroundActivity::startLong([this, confirmation, destination, groups = groups_, assets = allAssets_,
            database = services_->store->databaseURL(), trashItem = environment_.trashItem, main = main_] {
        // Declared outside the try block so that the handlers can fill in what moved before a
        // failure.
        std::vector<FileURL> movedFiles;
        std::vector<FileURL> movedFolders;
        CleanupOutcome outcome;
        bool quitting = false;
        try {
            const auto lease = MonitorWorkloadLease::foreground(database);
            // The Trash route can move whole folders as well as files. The other route collects
            // files and reports the collection folders it made, but no moved folders.
            if (std::holds_alternative<CleanupDestination::MacOSTrash>(destination.value())) {
                MoveResult result = TrashService(std::nullopt, trashItem).movePreparedCleanupSelection(confirmation.prepared);
                movedFiles = std::move(result.assetURLs);
                movedFolders = std::move(result.folderURLs);
                outcome.receiptURL = std::move(result.receiptURL);
            } else {
                CleanupTransferService::Result result =
                    CleanupTransferService(std::nullopt, SharedAppContainer::userDefaults())
                        .move(confirmation.prepared, destination);
                movedFiles = std::move(result.movedAssetURLs);
                outcome.collectionURLs = std::move(result.collectionURLs);
                outcome.receiptURL = std::move(result.receiptURL);
            }
        } catch (const BatchFailure& failure) {
            // A batch that failed part way still moved some files. They are taken over so that
            // they leave the result, while the message reports the failure.
            movedFiles = failure.completed().assetURLs;
            movedFolders = failure.completed().folderURLs;
            outcome.receiptURL = failure.completed().receiptURL;
            outcome.failureMessage = failure.what();
            outcome.trashUnavailable = CleanupDestinationResolver::isTrashUnavailable(std::current_exception());
            quitting = stoppedByQuit(failure.underlying());
        } catch (const CleanupTransferFailure& failure) {
            movedFiles = failure.completed().movedAssetURLs;
            outcome.collectionURLs = failure.completed().collectionURLs;
            outcome.receiptURL = failure.completed().receiptURL;
            outcome.failureMessage = failure.what();
            outcome.trashUnavailable = CleanupDestinationResolver::isTrashUnavailable(std::current_exception());
            quitting = stoppedByQuit(failure.underlying());
        } catch (const std::exception& error) {
            // These errors carry no list of finished moves, so nothing is counted as moved.
            outcome.failureMessage = error.what();
            outcome.trashUnavailable = CleanupDestinationResolver::isTrashUnavailable(std::current_exception());
        }
        outcome.movedFolderCount = movedFolders.size();

        std::unordered_set<std::string> movedPaths;
        for (const auto& url : movedFiles) movedPaths.insert(canonicalFilePath(url));
        std::vector<std::string> folderPaths;
        for (const auto& url : movedFolders) folderPaths.push_back(canonicalFilePath(url));
        const auto moved = [&](const VideoAsset& asset) {
            const std::string path = canonicalFilePath(asset.url);
            return movedPaths.contains(path) || std::any_of(folderPaths.begin(), folderPaths.end(), [&](const auto& folder) {
                       // The slash limits the match to files inside the folder: "/a" matches
                       // "/a/x" but not "/ab/x". The root already ends in one, and "//" would
                       // match nothing.
                       return path.starts_with(folder == "/" ? folder : folder + "/");
                   });
        };
        // If nothing moved, both id sets stay empty and no asset path has to be made canonical.
        if (!movedPaths.empty() || !folderPaths.empty()) {
            for (const auto& group : *groups) {
                for (const auto& asset : group.assets) {
                    if (moved(asset)) outcome.movedAssetIDs.insert(asset.id);
                }
            }
            // Files that left inside a whole folder leave the result too, grouped or not.
            outcome.removedAssetIDs = outcome.movedAssetIDs;
            for (const auto& asset : *assets) {
                // The lookup comes first because it is cheaper than making the path canonical
                // again for assets already matched.
                if (!outcome.removedAssetIDs.contains(asset.id) && moved(asset)) outcome.removedAssetIDs.insert(asset.id);
            }
        }
        if (quitting) {
            const auto selected = confirmation.prepared.selectedFileCount();
            const auto movedCount = static_cast<std::int64_t>(outcome.movedAssetIDs.size());
            // With 5 files selected and 2 moved, 3 stayed. The two counts have different sources,
            // so a larger moved count gives 0 and not a negative number.
            const std::int64_t stayed = selected > movedCount ? selected - movedCount : 0;
            outcome.failureMessage = L10n::plural("Stopped because Veradon quit: %d selected video stayed where it was.",
                                                  "Stopped because Veradon quit: %d selected videos stayed where they were.",
                                                  stayed);
        }
        main->post([this, confirmation, outcome] { applyCleanupOutcome(confirmation, outcome); });
    });
}

// Rebuilds the assets, decisions and groups without the removed copies and returns the ids still
// in a group. The twins are found first, because the decisions of the whole result and of each
// group are carried over to them.
std::set<std::string> ScanViewModel::removeAssetsFromResult(const std::set<std::string>& removed) {
    auto assets = std::make_shared<std::vector<VideoAsset>>();
    for (const auto& asset : *allAssets_) {
        if (!removed.contains(asset.id)) assets->push_back(asset);
    }
    // Each removed copy's first byte-identical twin that stays.
    std::unordered_map<std::string, std::string> remainingByHash;
    for (const auto& asset : *assets) {
        if (asset.hasExactHash()) remainingByHash.try_emplace(asset.exactHash, asset.id);
    }
    std::unordered_map<std::string, std::string> twinOf;
    const auto findTwin = [&](const VideoAsset& asset) {
        // Only a removed copy with an exact hash can have a twin; without a hash, its decisions
        // are dropped with it.
        if (!removed.contains(asset.id) || !asset.hasExactHash()) return;
        if (const auto twin = remainingByHash.find(asset.exactHash); twin != remainingByHash.end()) {
            twinOf.try_emplace(asset.id, twin->second);
        }
    };
    // The full list and the groups are both searched, as either may hold the copy's hash. The
    // first twin found is kept.
    for (const auto& asset : *allAssets_) findTwin(asset);
    for (const auto& group : *groups_) {
        for (const auto& asset : group.assets) findTwin(asset);
    }
    allDecisions_ = std::make_shared<const std::vector<MatchDecision>>(decisionsWithout(*allDecisions_, removed, twinOf));
    for (const auto& id : removed) manualKeeperAssetIDs_.erase(id);
    // Replaces allAssets_ with the staying files, so the twin search above had to read the old
    // list before this.
    setAllAssets(std::move(assets));

    auto groups = std::make_shared<std::vector<MatchGroup>>();
    std::set<std::string> remaining;
    for (const auto& group : *groups_) {
        MatchGroup rebuilt = group;
        std::erase_if(rebuilt.assets, [&](const VideoAsset& asset) { return removed.contains(asset.id); });
        // One copy is no longer a set of duplicates. The group is dropped, and its last copy is
        // not among the returned ids unless another group holds it.
        if (rebuilt.assets.size() < 2) continue;
        // A group's decisions may name only its own members. If A's twin B is in another group,
        // A-C is dropped here, though the full list carries it over as B-C.
        std::unordered_map<std::string, std::string> twinsInGroup;
        for (const auto& [id, twin] : twinOf) {
            if (std::any_of(rebuilt.assets.begin(), rebuilt.assets.end(), [&](const VideoAsset& a) { return a.id == twin; })) {
                twinsInGroup.emplace(id, twin);
            }
        }
        rebuilt.decisions = decisionsWithout(rebuilt.decisions, removed, twinsInGroup);
        const bool keeperStays = rebuilt.suggestedKeepAssetID && !removed.contains(*rebuilt.suggestedKeepAssetID) &&
                                 std::any_of(rebuilt.assets.begin(), rebuilt.assets.end(), [&](const VideoAsset& asset) {
                                     return asset.id == *rebuilt.suggestedKeepAssetID;
                                 });
        // When the suggested copy has moved, or was never set, the first one left takes its place:
        // A, B, C without A suggests B. The size check above ensures that there is one.
        if (!keeperStays) rebuilt.suggestedKeepAssetID = rebuilt.assets.front().id;
        for (const auto& asset : rebuilt.assets) remaining.insert(asset.id);
        groups->push_back(std::move(rebuilt));
    }
    // Set after the loop, which still reads the old groups.
    setGroups(groups);
    return remaining;
}

void ScanViewModel::applyCleanupOutcome(const TrashConfirmation& confirmation, const CleanupOutcome& outcome) {
    // Must come first: the selection, the shown group and the report below all depend on the
    // rebuilt groups.
    const std::set<std::string> remaining = removeAssetsFromResult(outcome.removedAssetIDs);
    setSelectedFolderPaths({});
    std::set<std::string> selection;
    // After a success the selection ends up empty. After a failure it keeps what did not move and
    // is still in a group: of A, B, C with A moved and B's group dissolved, only C remains.
    if (outcome.failureMessage) {
        for (const auto& id : confirmation.affectedAssetIDs) {
            if (!outcome.movedAssetIDs.contains(id) && remaining.contains(id)) selection.insert(id);
        }
    }
    // Works on the rebuilt groups and the remaining manual keepers, so that the selection left for
    // a retry does not take a group's last copy.
    selection = CleanupPlanner::selectionKeepingOneCopyPerGroup(std::move(selection), *groups_, manualKeeperAssetIDs_);
    setSelectedAssetIDs(selection);
    // Cleared after the groups and the selection are replaced, so a new cleanup cannot start from
    // the old ones.
    setIsMovingToTrash(false);
    // front() on an empty list is undefined, so an empty result shows no group.
    selectGroup(groups_->empty() ? std::nullopt : std::optional<MatchGroup>(groups_->front()), false);
    reconcileIncomingReviewAfterCleanup(outcome.movedAssetIDs);

    CleanupReport report;
    // Counts grouped copies only; ungrouped files that left inside a moved folder are removed from
    // the result but not counted here.
    report.movedCount = static_cast<std::int64_t>(outcome.movedAssetIDs.size());
    report.requestedCount = confirmation.prepared.selectedFileCount();
    report.collectionURLs = outcome.collectionURLs;
    if (outcome.receiptURL) report.receiptURLs.push_back(*outcome.receiptURL);
    report.failureMessage = outcome.failureMessage;
    report.movedFolderCount = static_cast<std::int64_t>(outcome.movedFolderCount);
    // Another destination is offered only if the Trash was unavailable and files remain to be
    // moved.
    report.canChooseAlternative = outcome.trashUnavailable && !selection.empty();
    // The same set that was just selected; prepareAlternativeCleanup refuses to go on if the
    // selection differs from it later.
    report.alternativeSelection = selection;
    setCleanupReport(report.including(confirmation.previousReport));
    // Comes after the groups, assets and decisions have been replaced, so the save is asked for
    // with the reduced result in place.
    saveLastCompletedAnalysisSoon();
    // The file manager shows each new collection folder (the report says it will); never in test mode.
    if (!isTestMode()) {
        // The list is empty after a move to the Trash. After a transfer that stopped part way it
        // holds the folders the failure reported.
        for (const auto& folder : outcome.collectionURLs) openFolderInFileManager(folder);
    }
}

} // namespace veradon
