// Incoming duplicates in the scan session model: a review of the agent's events shown as this
// window's duplicate groups, leaving a review unchanged, and the Trash actions of the review window
// with their reconciliation of the stored events. Store reads and writes, the workload lease and the
// moves run on worker threads; the main thread builds the inputs and applies the outcome.

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <variant>

#include "app/fileops/trash/BatchFailure.hpp"
#include "app/fileops/transfer/CleanupDestinationResolver.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/incoming/IncomingEventReconciler.hpp"
#include "app/session/incoming/IncomingFileRemoval.hpp"
#include "app/session/monitor/MonitorWakePoster.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "app/session/monitor/TessalinLaunchMode.hpp"
#include "app/session/scan/CoalescingWorker.hpp"
#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {

// What an incoming Trash action did, worked out on its worker.
struct ScanViewModel::IncomingTrashOutcome {
    std::set<std::string> movedAssetIDs;
    std::exception_ptr error; // the lease's, the move's (the underlying one of a partial move) or the store's
    bool reconciled = false;  // the lease was taken, so the files were tried and the events reconciled
};

// ---- the review ----------------------------------------------------------------------------------

void ScanViewModel::loadIncomingReview(const IncomingReviewRequest& request, std::stop_token cancel,
                                       std::function<void()> done) {
    if (cancel.stop_requested() || incomingReviewRequest_) {
        if (done) done();
        return;
    }
    setIncomingReviewRequest(request);
    BackgroundActivity::start([this, store = services_->store, request, cancel, done = std::move(done),
            main = main_]() mutable {
        std::variant<std::vector<IncomingDuplicateEvent>, std::exception_ptr> events;
        try {
            events = store->incomingReviewEvents(request);
        } catch (...) {
            events = std::current_exception();
        }
        main->post([this, request, cancel, done = std::move(done), events = std::move(events)]() mutable {
            const bool cancelled = cancel.stop_requested();
            if (!cancelled && incomingReviewRequest_ == request) {
                if (auto* error = std::get_if<std::exception_ptr>(&events)) {
                    setErrorMessage(describeError(*error));
                } else if (auto& list = std::get<std::vector<IncomingDuplicateEvent>>(events); list.empty()) {
                    setErrorMessage(L10n::tr("These duplicate results are no longer available."));
                } else {
                    applyIncomingReview(std::move(list));
                }
            }
            // A window whose load was abandoned stops claiming the review, unless it moved on to another.
            if (cancelled && incomingReviewRequest_ == request) setIncomingReviewRequest(std::nullopt);
            if (done) done();
        });
    });
}

void ScanViewModel::applyIncomingReview(std::vector<IncomingDuplicateEvent> events) {
    // An asset or decision listed by several events appears once, at its first place, as the last
    // event that lists it stored it.
    auto assets = std::make_shared<std::vector<VideoAsset>>();
    std::unordered_map<std::string, std::size_t> assetIndex;
    auto decisions = std::make_shared<std::vector<MatchDecision>>();
    std::unordered_map<std::string, std::size_t> decisionIndex;
    for (const auto& event : events) {
        for (auto& asset : event.allAssets()) {
            const auto [found, inserted] = assetIndex.emplace(asset.id, assets->size());
            if (inserted) {
                assets->push_back(std::move(asset));
            } else {
                (*assets)[found->second] = std::move(asset);
            }
        }
        for (const auto& decision : event.decisions) {
            const auto [found, inserted] = decisionIndex.emplace(decision.id, decisions->size());
            if (inserted) {
                decisions->push_back(decision);
            } else {
                (*decisions)[found->second] = decision;
            }
        }
    }
    for (auto& asset : *assets) asset.isProtected = asset.isProtected || isInsideProtectedFolder(asset.url);

    // Each group keeps the copy its events recommend, as if the user had chosen it there: the keeper
    // rule does not overrule the advice the review window shows, and Smart Select never takes it.
    std::set<std::string> recommendedKeepers;
    std::set<std::string> recommendedForTrash;
    for (const auto& event : events) {
        const auto advice = IncomingDuplicatePolicy::effectiveRecommendation(event);
        if (advice.keepAssetID) recommendedKeepers.insert(*advice.keepAssetID);
        recommendedForTrash.insert(advice.trashAssetIDs.begin(), advice.trashAssetIDs.end());
    }
    auto grouped = GroupAssembler(settings_.keeperPolicy()).groups(*assets, *decisions);
    manualKeeperAssetIDs_.clear();
    for (auto& group : grouped) {
        // Where events of one group disagree, a keeper no event advises to trash comes first.
        const VideoAsset* keeper = nullptr;
        for (const auto& member : group.assets) {
            if (!recommendedKeepers.contains(member.id)) continue;
            if (!keeper || (recommendedForTrash.contains(keeper->id) && !recommendedForTrash.contains(member.id))) {
                keeper = &member;
            }
        }
        if (!keeper) continue;
        group.suggestedKeepAssetID = keeper->id;
        manualKeeperAssetIDs_.insert(keeper->id);
    }
    auto groups = std::make_shared<const std::vector<MatchGroup>>(std::move(grouped));
    shownScanInvalidNameItems_ = 0;
    setAllAssets(std::move(assets));
    allDecisions_ = std::move(decisions);
    setGroups(groups);
    setScanState(isScanning_, isPaused_, true);
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    selectGroup(groups->empty() ? std::nullopt : std::optional<MatchGroup>(groups->front()), true);
    scheduleResultStateRefresh();
    isIncomingReviewShown_ = true;
    // What the events read for this review missed of a change announced meanwhile is caught up.
    if (std::exchange(incomingReviewChangedWhileLoading_, false)) refreshIncomingReview();
}

void ScanViewModel::leaveIncomingReviewUnchanged() {
    if (!incomingReviewRequest_) return;
    BackgroundActivity::start([this, store = services_->store, request = *incomingReviewRequest_, main = main_] {
        bool resolved = false;
        try {
            // An arrival the user already removed from its place is resolved, as a move of it would.
            for (const auto& event : store->incomingReviewEvents(request)) {
                if (IncomingFileRemoval::isRemoved(event.newAsset)) {
                    IncomingEventReconciler::reconcile(*store, event, {event.newAsset.id});
                    resolved = true;
                } else {
                    store->markIncomingDuplicateEvent(event.id, IncomingReviewState::ignored);
                }
            }
        } catch (...) {
            main->post([this, message = describeError(std::current_exception())] { setErrorMessage(message); });
            return;
        }
        // The application-wide model and the agent read the new states; so do the other windows, and
        // this one lets go of what was resolved.
        MonitorWakePoster::post(MonitorIPC::changed);
        main->post([this, resolved] {
            ApplicationNotificationCenter::shared().postIncomingEventsChanged(this);
            if (resolved) refreshIncomingReview();
        });
    });
}

bool ScanViewModel::focusIncomingEvent(const IncomingDuplicateEvent& event) {
    std::set<std::string> ids = {event.newAsset.id};
    for (const auto& asset : event.matchedAssets) ids.insert(asset.id);
    for (const auto& group : *groups_) {
        if (std::any_of(group.assets.begin(), group.assets.end(), [&](const VideoAsset& asset) { return ids.contains(asset.id); })) {
            selectGroup(group, false);
            bringMainWindowToFront();
            return true;
        }
    }
    // A review of this event alone, stored as delivered so the agent never announces it.
    BackgroundActivity::start([this, store = services_->store, eventID = event.id, main = main_] {
        try {
            const IncomingReviewRequest request = store->createIncomingReview({eventID});
            main->post([request] { ApplicationNotificationCenter::shared().postOpenReview(request); });
        } catch (...) {
            main->post([this, message = describeError(std::current_exception())] { setErrorMessage(message); });
        }
    });
    return true;
}

void ScanViewModel::bringMainWindowToFront() {
    TessalinLaunchMode::revealSuppressedMainWindow();
    if (environment_.frontMainWindow) {
        environment_.frontMainWindow({L10n::tr("Added Files Review"), L10n::tr("Veradon Help")});
    }
}

// ---- Trash actions -----------------------------------------------------------------------------

void ScanViewModel::moveRecommendedIncomingDuplicatesToTrash(const IncomingDuplicateEvent& event) {
    auto assets = IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(event);
    if (assets.empty()) {
        setErrorMessage(L10n::tr("Veradon has no safe automatic Trash recommendation for this duplicate. Review the "
                                 "full group before deleting a copy."));
        return;
    }
    performIncomingTrash(std::move(assets), {event});
}

void ScanViewModel::moveIncomingAssetToTrash(const VideoAsset& asset, const IncomingDuplicateEvent& event) {
    if (IncomingDuplicatePolicy::recommendsTrashing(event, asset) && !IncomingDuplicatePolicy::recommendsKeeping(event, asset)) {
        performIncomingTrash({asset}, {event});
        return;
    }
    setErrorMessage(L10n::format("Veradon recommends keeping %@. Open the full duplicate group before deleting this copy.",
                                 {asset.displayName()}));
}

void ScanViewModel::moveIncomingNewAssetsToTrash(const std::vector<IncomingDuplicateEvent>& events) {
    IncomingDirectoryGroup group;
    group.events = events;
    auto assets = IncomingDuplicatePolicy::recommendedNewTrashAssets(group);
    if (assets.empty() || IncomingDuplicatePolicy::recommendedNewTrashEventIDs(group).empty()) {
        setErrorMessage(L10n::tr("None of the listed new files is a safe Trash recommendation. Recommended keepers "
                                 "were left untouched."));
        return;
    }
    // Every event of the folder is reconciled, not only those whose new file moves.
    performIncomingTrash(std::move(assets), events);
}

void ScanViewModel::moveIncomingFolderToTrash(const IncomingDuplicateEvent&) {
    setErrorMessage(L10n::tr("Open the duplicate group to select individual files. Incremental results do not cover "
                             "the entire folder."));
}

namespace {

// One retention check per event that loses files: its other copies must stay intact. A kept copy
// without a scan-time identity cannot be checked and is left out of its check.
std::vector<RetentionCheck> retentionChecks(const std::vector<IncomingDuplicateEvent>& events,
                                            const std::set<std::string>& moving) {
    std::vector<RetentionCheck> checks;
    for (const auto& event : events) {
        RetentionCheck check;
        for (const auto& asset : event.allAssets()) {
            if (moving.contains(asset.id)) {
                check.selectedURLs.push_back(asset.url);
            } else if (asset.fileIdentitySnapshot) {
                check.retainedAssets.push_back({asset.url, *asset.fileIdentitySnapshot});
            }
        }
        if (!check.selectedURLs.empty()) checks.push_back(std::move(check));
    }
    return checks;
}

bool losesAny(const IncomingDuplicateEvent& event, const std::set<std::string>& assetIDs) {
    const auto all = event.allAssets();
    return std::any_of(all.begin(), all.end(), [&](const VideoAsset& asset) { return assetIDs.contains(asset.id); });
}

} // namespace

void ScanViewModel::performIncomingTrash(std::vector<VideoAsset> assets, std::vector<IncomingDuplicateEvent> events) {
    if (isCleanupOperationInProgress()) return;
    setIsMovingToTrash(true);

    BackgroundActivity::startLong([this, assets = std::move(assets), events = std::move(events),
            store = services_->store, database = services_->store->databaseURL(), trashItem = environment_.trashItem,
            main = main_] {
        IncomingTrashOutcome outcome;
        try {
            // Held until the stored events agree with the files again.
            const auto lease = MonitorWorkloadLease::foreground(database);
            // A new file the user already removed from its place is not moved: it left as a move
            // of it would have, and its event is resolved the same way.
            std::set<std::string> newFileIDs;
            for (const auto& event : events) newFileIDs.insert(event.newAsset.id);
            std::vector<VideoAsset> moving;
            std::set<std::string> movingIDs;
            std::set<std::string> removedIDs;
            for (const auto& asset : assets) {
                if (newFileIDs.contains(asset.id) && IncomingFileRemoval::isRemoved(asset)) {
                    removedIDs.insert(asset.id);
                } else if (movingIDs.insert(asset.id).second) {
                    moving.push_back(asset);
                }
            }
            try {
                if (!moving.empty()) TrashService(std::nullopt, trashItem).moveToTrash(moving, retentionChecks(events, movingIDs));
                outcome.movedAssetIDs = movingIDs;
            } catch (const BatchFailure& failure) {
                std::set<std::string> movedPaths;
                for (const auto& url : failure.completed().assetURLs) movedPaths.insert(canonicalFilePath(url));
                for (const auto& asset : moving) {
                    if (movedPaths.contains(canonicalFilePath(asset.url))) outcome.movedAssetIDs.insert(asset.id);
                }
                outcome.error = failure.underlying();
            } catch (...) {
                outcome.error = std::current_exception(); // nothing moved
            }
            outcome.movedAssetIDs.insert(removedIDs.begin(), removedIDs.end());
            // A refused or failed move leaves an event none of whose files left as it was (unread,
            // its notification still owed); the others are reconciled.
            std::vector<IncomingDuplicateEvent> concerned = events;
            if (outcome.error) {
                std::erase_if(concerned, [&](const auto& event) { return !losesAny(event, outcome.movedAssetIDs); });
            }
            if (auto storeError = IncomingEventReconciler::reconcileAll(*store, concerned, outcome.movedAssetIDs)) {
                outcome.error = storeError;
            }
            outcome.reconciled = true;
        } catch (...) {
            outcome.error = std::current_exception(); // the lease
        }
        main->post([this, outcome = std::move(outcome)] { finishIncomingTrash(outcome); });
    });
}

void ScanViewModel::finishIncomingTrash(const IncomingTrashOutcome& outcome) {
    const auto finish = [this, outcome] {
        if (outcome.error) {
            setErrorMessage(describeError(outcome.error));
            if (outcome.reconciled && CleanupDestinationResolver::isTrashUnavailable(outcome.error)) {
                setErrorMessage(L10n::tr("The macOS Trash is unavailable for this unit. Open the full duplicate group "
                                         "to choose a NAS Recycle Bin or a collection folder."));
            }
        }
        setIsMovingToTrash(false);
    };
    // After a reconciliation the review shows the rewritten events before the action counts as
    // finished; then the other windows and the agent are told.
    if (outcome.reconciled) {
        refreshIncomingState([this, finish] {
            finish();
            announceIncomingEventsChanged();
        });
    } else {
        finish();
    }
}

void ScanViewModel::reconcileIncomingReviewAfterCleanup(const std::set<std::string>& movedAssetIDs) {
    if (!incomingReviewRequest_ || movedAssetIDs.empty()) return;
    BackgroundActivity::start([this, store = services_->store, request = *incomingReviewRequest_, movedAssetIDs,
            main = main_] {
        std::exception_ptr error;
        try {
            error = IncomingEventReconciler::reconcileAll(*store, store->incomingReviewEvents(request), movedAssetIDs);
        } catch (...) {
            error = std::current_exception();
        }
        main->post([this, error] {
            if (error) {
                setErrorMessage(describeError(error));
                return;
            }
            // The other windows and the agent are told once this window shows the change.
            refreshIncomingState([this] { announceIncomingEventsChanged(); });
        });
    });
}

// ---- other windows' changes ----------------------------------------------------------------------

void ScanViewModel::announceIncomingEventsChanged() {
    ApplicationNotificationCenter::shared().postIncomingEventsChanged(this);
    MonitorWakePoster::post(MonitorIPC::changed);
}

void ScanViewModel::onIncomingEventsChanged(const QObject* source) {
    if (source == this) return;
    if (incomingReviewRequest_) refreshIncomingReview();
    // A model that hears the agent's notice reads its mirror again when the notice arrives.
    if (role_ == ScanViewModelRole::applicationRuntime && !incomingWakeObserver_) refreshIncomingState();
}

void ScanViewModel::refreshIncomingReview() {
    if (!incomingReviewRequest_) return;
    if (!isIncomingReviewShown_) {
        incomingReviewChangedWhileLoading_ = true;
        return;
    }
    if (!incomingReviewWorker_) incomingReviewWorker_ = std::make_unique<CoalescingWorker>();
    incomingReviewWorker_->submit([this, store = services_->store, request = *incomingReviewRequest_, main = main_] {
        const BackgroundActivity activity;
        std::set<std::string> listed;
        try {
            for (const auto& event : store->incomingReviewEvents(request)) {
                for (const auto& asset : event.allAssets()) listed.insert(asset.id);
            }
        } catch (...) {
            return; // the window shows what it showed until the next change
        }
        main->post([this, request, listed = std::move(listed)] { dropIncomingReviewAssetsNoLongerListed(request, listed); });
    });
}

void ScanViewModel::dropIncomingReviewAssetsNoLongerListed(const IncomingReviewRequest& request,
                                                           const std::set<std::string>& listed) {
    if (!isIncomingReviewShown_ || incomingReviewRequest_ != request) return;
    // A read only takes files away, never brings one back: a read that began before another's removal
    // finds at least what the window still shows.
    std::set<std::string> gone;
    for (const auto& asset : *allAssets_) {
        if (!listed.contains(asset.id)) gone.insert(asset.id);
    }
    if (gone.empty()) return;
    const auto focused = selectedGroup();
    const std::set<std::string> remaining = removeAssetsFromResult(gone);
    std::set<std::string> selection = selectedAssetIDs_;
    std::erase_if(selection, [&](const std::string& id) { return !remaining.contains(id); });
    setSelectedAssetIDs(std::move(selection));
    // A focused group that lost copies is shown again (its proof frames follow); one that went gives
    // way to the first group, the selection kept.
    const auto refocused = selectedGroup();
    if (!refocused) {
        selectGroup(groups_->empty() ? std::nullopt : std::optional<MatchGroup>(groups_->front()), false);
    } else if (focused && refocused->assets.size() != focused->assets.size()) {
        selectGroup(refocused, false);
    }
}

} // namespace veradon
