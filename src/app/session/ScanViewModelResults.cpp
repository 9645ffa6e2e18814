// Result state and cleanup selection of the scan session model: the generation-guarded refresh off
// the main thread, regrouping, the group focus with its proof frames, and the selection operations
// with the rule that never lets a selection take every copy of a group.

#include <algorithm>

#include "app/cleanup/CleanupPlanner.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/scan/CoalescingWorker.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/media/ThumbnailProofService.hpp"
#include "core/model/video/ProtectedFolders.hpp"
#include "core/settings/ResultPrecision.hpp"

namespace veradon {

// ---- result-state refresh ----------------------------------------------------------------------

void ScanViewModel::scheduleResultStateRefresh() {
    // Each call takes a new number, and a computed state is published only while its number is the
    // latest, so of several quick calls only the last one shows. The number goes up before the
    // early returns so that they also make a running computation stale.
    const std::int64_t generation = ++resultStateGeneration_;
    if (!(hasCompletedScan_ && !isScanning_ && !groups_->empty())) {
        // Any computation in flight is now stale; with groups shown their state stays as it is.
        if (!groups_->empty()) return;
        clearResultState();
        return;
    }
    // The worker gets everything it computes from in this snapshot and does not read the model's
    // members, which may change meanwhile. Assets and groups are shared pointers to lists that are
    // replaced rather than edited, so taking them copies no files.
    CleanupResultStateInput input;
    input.allAssets = allAssets_;
    input.groups = groups_;
    input.selectedAssetIDs = selectedAssetIDs_;
    input.selectedFolderPaths = selectedFolderPaths_;
    input.protectedFolderPaths = protectedFolderPaths_;
    input.rootPaths = rootPaths();
    input.allowWholeFolderCleanup = allowsWholeFolderCleanup();
    input.keeperPolicy = settings_.keeperPolicy();
    input.manualKeeperAssetIDs = manualKeeperAssetIDs_;
    input.allowTaggedFiles = settings_.allowTaggedFiles;
    input.allowBundleFiles = settings_.allowBundleFiles;
    if (!isPreparingResultViews_) {
        isPreparingResultViews_ = true;
        emit isPreparingResultViewsChanged();
    }
    resultWorker_->submit([input = std::move(input), main = main_, generation, this] {
        auto state = std::make_shared<CleanupResultState>(CleanupResultState::compute(input));
        main->post([this, generation, state] {
            // Checked in the task posted back, just before publishing, because a newer request may
            // have come in while the state was being computed.
            if (resultStateGeneration_ != generation) return;
            publishResultState(std::move(*state));
        });
    });
}

void ScanViewModel::publishResultState(CleanupResultState state) {
    resultState_ = std::move(state);
    ++cleanupResultsRevision_;
    emit resultStateChanged();
    // A selection task still on its way publishes again when it lands: the views stay "preparing".
    if (isPreparingResultViews_ && !selectionTaskPending_) {
        isPreparingResultViews_ = false;
        emit isPreparingResultViewsChanged();
    }
}

void ScanViewModel::clearResultState() { publishResultState(CleanupResultState{}); }

// Takes a new generation without submitting work, so a computation still on its way cannot bring
// the old result back. The empty state is set directly instead of through publishResultState,
// which would leave the views preparing while a selection task is pending.
void ScanViewModel::discardShownResultState() {
    ++resultStateGeneration_;
    shownScanInvalidNameItems_ = 0;
    setScanState(isScanning_, isPaused_, false);
    if (isPreparingResultViews_) {
        isPreparingResultViews_ = false;
        emit isPreparingResultViewsChanged();
    }
    resultState_ = CleanupResultState{};
    ++cleanupResultsRevision_;
    emit resultStateChanged();
}

void ScanViewModel::showLoadedResult(ScanProgress progress, std::int64_t unconfirmedArchiveMatches) {
    // Has to come before the refresh at the end, which computes nothing for the shown groups
    // unless a scan counts as completed.
    setScanState(isScanning_, isPaused_, true);
    if (unconfirmedArchiveMatches_ != unconfirmedArchiveMatches) {
        unconfirmedArchiveMatches_ = unconfirmedArchiveMatches;
        emit scanStateChanged();
    }
    selectGroup(groups_->empty() ? std::nullopt : std::optional<MatchGroup>(groups_->front()), true);
    publishProgress(std::move(progress), true);
    scheduleResultStateRefresh();
}

// ---- regrouping ----------------------------------------------------------------------------------

void ScanViewModel::rebuildGroupsFromCurrentScan() {
    if (allAssets_->empty()) {
        setGroups(nullptr);
        setSelectedAssetIDs({});
        setSelectedFolderPaths({});
        setSelectedGroupID(std::nullopt);
        setProofFrames({});
        return;
    }
    std::vector<VideoAsset> assets = *allAssets_;
    for (auto& asset : assets) {
        // Worked out from the current folder set, not taken from the flag the asset carries, so a
        // regrouping picks up folders protected or released since the scan.
        asset.isProtected = ProtectedFolders::protects(protectedFolderPaths_, asset);
    }
    // A group's id is its representative, which the regrouping may change: the focus follows the
    // shown group's files.
    const std::optional<MatchGroup> previousFocus = selectedGroup();
    const std::set<std::string> previousSelection = selectedAssetIDs_;
    // The full list of decisions is kept and filtered anew each time, so another precision setting
    // can regroup the files without a new scan.
    const std::vector<MatchDecision> decisions = GroupAssembler::decisionsFor(settings_.resultPrecision, *allDecisions_);
    auto groups = std::make_shared<std::vector<MatchGroup>>();
    for (auto& group : GroupAssembler(settings_.keeperPolicy()).groups(assets, decisions)) {
        if (ignoredGroupIDs_.contains(group.id)) continue;
        for (const auto& member : group.assets) {
            // A keeper chosen by the user overrides the one the assembler suggests. If regrouping
            // has brought several chosen keepers together, the first in the group's order wins.
            if (manualKeeperAssetIDs_.contains(member.id)) {
                group.suggestedKeepAssetID = member.id;
                break;
            }
        }
        groups->push_back(std::move(group));
    }
    setGroups(groups);

    std::set<std::string> grouped;
    for (const auto& group : *groups_) {
        for (const auto& member : group.assets) grouped.insert(member.id);
    }
    // Keeper choices and proposal marks of files that are in no group any more are dropped here,
    // so they cannot take effect if such a file is grouped again later.
    std::erase_if(manualKeeperAssetIDs_, [&](const std::string& id) { return !grouped.contains(id); });
    std::erase_if(proposedAssetIDs_, [&](const std::string& id) { return !grouped.contains(id); });
    std::set<std::string> selection = previousSelection;
    std::erase_if(selection, [&](const std::string& id) { return !grouped.contains(id); });
    // Has to be worked out before proposals are added again. Ticks {a, b} with only c and d
    // grouped give true; a selection that was empty beforehand gives false, so a cleared selection
    // is not filled by the regrouping.
    const bool ticksLeftTheGroups = !previousSelection.empty() && selection.empty();
    // A proposed selection follows the new keepers; the user's own ticks stay, except on a keeper.
    const std::set<std::string> proposed = proposedAssetIDs_;
    selection = selectionProposedAgain(std::move(selection));
    for (const auto& group : *groups_) {
        if (const auto keeper = CleanupPlanner::keeperOf(group, manualKeeperAssetIDs_)) selection.erase(*keeper);
    }
    setSelectedAssetIDs(
        CleanupPlanner::selectionKeepingOneCopyPerGroup(std::move(selection), *groups_, manualKeeperAssetIDs_));
    // Puts back the marks copied before the selection was set, so they outlast that call whatever
    // it does to them.
    proposedAssetIDs_ = proposed;

    std::set<std::string> folders;
    if (allowsWholeFolderCleanup()) {
        // A selected folder stays only while some grouped file lies below it. When whole-folder
        // cleanup is not allowed the new set stays empty, which clears every selected folder.
        for (const auto& folder : selectedFolderPaths_) {
            const std::string prefix = folder + "/";
            const bool holdsGroupedFile = std::any_of(groups_->begin(), groups_->end(), [&](const MatchGroup& group) {
                return std::any_of(group.assets.begin(), group.assets.end(),
                                   [&](const VideoAsset& asset) { return asset.url.path().starts_with(prefix); });
            });
            if (holdsGroupedFile) folders.insert(folder);
        }
    }
    setSelectedFolderPaths(std::move(folders));

    // Only when none of the ticks is grouped any more does the focused group get its default
    // selection.
    selectGroup(successorOf(previousFocus), ticksLeftTheGroups);
    scheduleResultStateRefresh();
}

std::optional<MatchGroup> ScanViewModel::successorOf(const std::optional<MatchGroup>& previous) const {
    if (groups_->empty()) return std::nullopt;
    if (!previous) return groups_->front();
    // The group with the same representative, else the one holding the most of the previous files
    // (the first such).
    const MatchGroup* best = nullptr;
    // Starting at zero with a strict comparison means that a group sharing no file is never chosen
    // and that the first of equals wins. For previous files a, b, c and groups {a}, {b, c}, {x},
    // the counts are 1, 2 and 0, so the second is taken.
    std::size_t bestShared = 0;
    for (const auto& group : *groups_) {
        if (group.id == previous->id) return group;
        const auto shared = static_cast<std::size_t>(
            std::count_if(group.assets.begin(), group.assets.end(), [&](const VideoAsset& asset) {
                return std::any_of(previous->assets.begin(), previous->assets.end(),
                                   [&](const VideoAsset& old) { return old.id == asset.id; });
            }));
        if (shared > bestShared) {
            best = &group;
            bestShared = shared;
        }
    }
    return best ? *best : groups_->front();
}

// ---- group focus -------------------------------------------------------------------------------

std::optional<MatchGroup> ScanViewModel::selectedGroup() const {
    // Looks the id up on each call and returns a copy. An id whose group is gone gives no value,
    // and the copy stays usable after the groups are replaced, which the regrouping relies on.
    if (!selectedGroupID_) return std::nullopt;
    for (const auto& group : *groups_) {
        if (group.id == *selectedGroupID_) return group;
    }
    return std::nullopt;
}

void ScanViewModel::selectGroup(const std::optional<MatchGroup>& group, bool resetSelection) {
    setSelectedGroupID(group ? std::optional<std::string>(group->id) : std::nullopt);
    // Cleared at once so that the previous group's frames do not stand beside the new group while
    // its own are being made.
    setProofFrames({});
    if (resetSelection) {
        // Replaces the whole selection, not just this group's part. The marks are then rebuilt for
        // this group alone and only after the selection is set, so the ticks of other groups no
        // longer count as proposed.
        setSelectedAssetIDs(defaultSelection(group));
        setSelectedFolderPaths({});
        proposedAssetIDs_.clear();
        if (group) markProposed(std::span<const MatchGroup>(&*group, 1));
    }
    // Proof frames compare copies, so a group with fewer than two files needs none.
    if (!group || group->assets.size() < 2) return;
    proofWorker_->submit([assets = group->assets, groupID = group->id, services = services_, main = main_, this] {
        auto frames = std::make_shared<std::vector<ProofFrame>>(services->proofService->proofFrames(assets));
        main->post([this, groupID, frames] {
            // The focus may have moved on while the frames were made; frames of a group that is no
            // longer focused are dropped.
            if (selectedGroupID_ == groupID) setProofFrames(std::move(*frames));
        });
    });
}

// ---- selection rules ---------------------------------------------------------------------------

bool ScanViewModel::allowsWholeFolderCleanup() const {
    return settings_.allowWholeFolderCleanup && !incomingReviewRequest_.has_value();
}

bool ScanViewModel::isProtectedForSelection(const VideoAsset& asset) const {
    return ProtectedFolders::protects(protectedFolderPaths_, asset);
}

// The proposal comes from the one group, but the rule that keeps a copy is applied against all
// shown groups. Without a group the selection is empty.
std::set<std::string> ScanViewModel::defaultSelection(const std::optional<MatchGroup>& group) const {
    if (!group) return {};
    const MatchGroup only[] = {*group};
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(
        only, protectedFolderPaths_, settings_.keeperPolicy(), manualKeeperAssetIDs_,
        {settings_.allowTaggedFiles, settings_.allowBundleFiles});
    return CleanupPlanner::selectionKeepingOneCopyPerGroup(report.selectedAssetIDs, *groups_, manualKeeperAssetIDs_);
}

// Marks every member of a group, not just the ticked ones, because selectionProposedAgain treats a
// group as untouched only if all its files are marked.
void ScanViewModel::markProposed(std::span<const MatchGroup> groups) {
    for (const auto& group : groups) {
        for (const auto& asset : group.assets) proposedAssetIDs_.insert(asset.id);
    }
}

// Recomputes the ticks of groups that still stand as proposed and leaves the others alone. If {a,
// b} was proposed and regrouping makes it {a, b, c}, c has no mark, so the group keeps the ticks
// it has.
std::set<std::string> ScanViewModel::selectionProposedAgain(std::set<std::string> selection) const {
    std::vector<MatchGroup> untouched;
    for (const auto& group : *groups_) {
        const bool asProposed = std::all_of(group.assets.begin(), group.assets.end(), [&](const VideoAsset& asset) {
            return proposedAssetIDs_.contains(asset.id);
        });
        if (asProposed) untouched.push_back(group);
    }
    if (untouched.empty()) return selection;
    // The old ticks go first; otherwise a file that has become the keeper would keep its tick
    // beside the newly proposed ones.
    for (const auto& group : untouched) {
        for (const auto& asset : group.assets) selection.erase(asset.id);
    }
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(
        untouched, protectedFolderPaths_, settings_.keeperPolicy(), manualKeeperAssetIDs_,
        {settings_.allowTaggedFiles, settings_.allowBundleFiles});
    selection.insert(report.selectedAssetIDs.begin(), report.selectedAssetIDs.end());
    return selection;
}

// Without a base it starts from the current selection. The one-copy rule runs last and may take
// ids out again, so a caller that needs a certain id selected has to look for it in the result.
std::set<std::string> ScanViewModel::selectionByAdding(const std::set<std::string>& ids,
                                                       const std::optional<std::set<std::string>>& base) const {
    std::set<std::string> selection = base.value_or(selectedAssetIDs_);
    selection.insert(ids.begin(), ids.end());
    return CleanupPlanner::selectionKeepingOneCopyPerGroup(std::move(selection), *groups_, manualKeeperAssetIDs_);
}

void ScanViewModel::addToCleanupSelection(const std::set<std::string>& ids) {
    setSelectedAssetIDs(selectionByAdding(ids, std::nullopt));
}

std::string ScanViewModel::unsafeSelectionMessage(std::int64_t groupCount) const {
    return L10n::plural("The selection would move every copy from %d duplicate group. Nothing was moved to Trash. "
                        "Keep at least one copy in each group and try again.",
                        "The selection would move every copy from %d duplicate groups. Nothing was moved to Trash. "
                        "Keep at least one copy in each group and try again.",
                        groupCount);
}

void ScanViewModel::reportUnsafeSelection(const CleanupPlan& plan) {
    setErrorMessage(unsafeSelectionMessage(static_cast<std::int64_t>(plan.groupsWithoutRemainingCopies.size())));
}

std::string ScanViewModel::smartSelectionSummary() const {
    // Smart Select never selects a probable match, whatever the settings.
    const std::string precision = L10n::tr("only exact and same-video matches");
    std::string skipped = L10n::tr("protected folders");
    if (!settings_.allowTaggedFiles) skipped += ", " + L10n::tr("Finder tags");
    if (!settings_.allowBundleFiles) skipped += ", " + L10n::tr("media bundles");
    return L10n::format("Keeps one copy per group, %@, and skips %@.", {precision, skipped});
}

// ---- single files ------------------------------------------------------------------------------

void ScanViewModel::toggleAssetSelection(const VideoAsset& asset) {
    if (isProtectedForSelection(asset) || manualKeeperAssetIDs_.contains(asset.id)) return;
    if (selectedAssetIDs_.contains(asset.id)) {
        std::set<std::string> selection = selectedAssetIDs_;
        selection.erase(asset.id);
        setSelectedAssetIDs(std::move(selection));
    } else {
        std::set<std::string> selection = selectionByAdding({asset.id}, std::nullopt);
        // The rule took the file out again, so ticking it would have left its group without a
        // copy. The selection stays as it was and the user is told why.
        if (!selection.contains(asset.id)) {
            setErrorMessage(unsafeSelectionMessage(1));
            return;
        }
        setSelectedAssetIDs(std::move(selection));
    }
    // A change to a single file ends the whole-folder choice for every selected folder above it:
    // toggling /v/a/x.mov drops both /v/a and /v.
    std::set<std::string> folders = selectedFolderPaths_;
    std::erase_if(folders, [&](const std::string& folder) { return asset.url.path().starts_with(folder + "/"); });
    setSelectedFolderPaths(std::move(folders));
}

void ScanViewModel::clearCleanupSelection() {
    if (isCleanupOperationInProgress()) return;
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    // Without this the next regrouping would still find the groups marked as proposed and tick
    // their files again.
    proposedAssetIDs_.clear();
}

// ---- selection tasks -----------------------------------------------------------------------------

void ScanViewModel::cancelSelectionTask() {
    // The worker is not interrupted. Its result is dropped on arrival because its token no longer
    // matches.
    ++selectionTaskToken_;
    selectionTaskPending_ = false;
}

// Runs compute on the selection worker and apply back on the main thread, for the newest task
// only. The compute function must work from captured values, since the model may change while it
// runs; apply may use the model.
template <typename Result>
void ScanViewModel::startSelectionTask(std::function<Result()> compute, std::function<void(Result&)> apply) {
    const std::uint64_t token = ++selectionTaskToken_;
    selectionTaskPending_ = true;
    if (!isPreparingResultViews_) {
        isPreparingResultViews_ = true;
        emit isPreparingResultViewsChanged();
    }
    selectionWorker_->submit([compute = std::move(compute), apply = std::move(apply), main = main_, token, this] {
        auto result = std::make_shared<Result>(compute());
        main->post([this, token, apply, result] {
            if (selectionTaskToken_ != token) return; // replaced or cancelled
            // Has to be cleared before apply: publishResultState keeps the views preparing for as
            // long as a selection task is pending.
            selectionTaskPending_ = false;
            apply(*result);
        });
    });
}

void ScanViewModel::smartSelect() {
    if (isCleanupOperationInProgress()) return;
    startSelectionTask<std::set<std::string>>(
        [groups = groups_, protectedPaths = protectedFolderPaths_, policy = settings_.keeperPolicy(),
         keepers = manualKeeperAssetIDs_,
         options = CleanupPlanner::SmartSelectOptions{settings_.allowTaggedFiles, settings_.allowBundleFiles}] {
            const auto report = CleanupPlanner::smartSelectionReport(*groups, protectedPaths, policy, keepers, options);
            return CleanupPlanner::selectionKeepingOneCopyPerGroup(report.selectedAssetIDs, *groups, keepers);
        },
        [this, groups = groups_](std::set<std::string>& selection) {
            setSelectedAssetIDs(std::move(selection));
            setSelectedFolderPaths({});
            proposedAssetIDs_.clear();
            // Marks the groups that the proposal was computed from, held by the captured pointer,
            // even if the model shows others by now.
            markProposed(*groups);
        });
}

namespace {
// Carries the outcome from the worker to the main thread in one piece. The plan serves only to
// decide whether the other two may be applied.
struct FolderSelection {
    std::set<std::string> assetIDs;
    std::set<std::string> folderPaths;
    CleanupPlan plan;
};
} // namespace

void ScanViewModel::startFolderSelection(std::set<std::string> selection, std::set<std::string> folders) {
    startSelectionTask<FolderSelection>(
        [selection = std::move(selection), folders = std::move(folders), groups = groups_,
         keepers = manualKeeperAssetIDs_, protectedPaths = protectedFolderPaths_] {
            // The one-copy rule trims the file ids, while the folders pass through unchanged. With
            // one copy in /v/a, the other in /v/b and both folders chosen, the ids still spare a
            // copy although the folders together would not, so the plan is built from both.
            FolderSelection result;
            result.assetIDs = CleanupPlanner::selectionKeepingOneCopyPerGroup(selection, *groups, keepers);
            result.folderPaths = folders;
            result.plan = CleanupPlanner::cleanupPlan(*groups, result.assetIDs, folders, protectedPaths);
            return result;
        },
        [this](FolderSelection& result) {
            if (!result.plan.isSafeToMove()) {
                reportUnsafeSelection(result.plan);
                // Nothing was selected on this path, so no new result state follows that would end
                // the preparing state; it is ended here.
                isPreparingResultViews_ = false;
                emit isPreparingResultViewsChanged();
                return;
            }
            setSelectedAssetIDs(std::move(result.assetIDs));
            setSelectedFolderPaths(std::move(result.folderPaths));
        });
}

void ScanViewModel::toggleFolderSelection(const FolderCleanupCandidate& candidate) {
    if (!allowsWholeFolderCleanup()) return;
    // Unselecting a folder can only leave more files in place, so it is done at once without a
    // plan. The ticks of the files inside stay.
    if (selectedFolderPaths_.contains(candidate.folderPath)) {
        std::set<std::string> folders = selectedFolderPaths_;
        folders.erase(candidate.folderPath);
        setSelectedFolderPaths(std::move(folders));
        return;
    }
    if (!candidate.canTrashWholeFolder()) return;
    std::set<std::string> selection = selectedAssetIDs_;
    selection.insert(candidate.selectedAssetIDs.begin(), candidate.selectedAssetIDs.end());
    std::set<std::string> folders = selectedFolderPaths_;
    folders.insert(candidate.folderPath);
    startFolderSelection(std::move(selection), std::move(folders));
}

void ScanViewModel::selectAllTrashableFolderCandidates() {
    if (!allowsWholeFolderCleanup()) return;
    std::set<std::string> selection = selectedAssetIDs_;
    std::set<std::string> folders = selectedFolderPaths_;
    bool any = false;
    // Uses the candidates of the last published state. All of them are added to the present
    // selection and checked as one plan, so a combination that is not safe refuses the whole batch
    // and not just one folder.
    for (const auto& candidate : resultState_.folderCandidates) {
        if (!candidate.canTrashWholeFolder()) continue;
        any = true;
        selection.insert(candidate.selectedAssetIDs.begin(), candidate.selectedAssetIDs.end());
        folders.insert(candidate.folderPath);
    }
    // Starting a task with nothing to add would only switch the views to preparing.
    if (!any) return;
    startFolderSelection(std::move(selection), std::move(folders));
}

// ---- media bundles -------------------------------------------------------------------------------

void ScanViewModel::keepBundleVideos(const BundleSummary& summary) {
    std::set<std::string> selection = selectedAssetIDs_;
    for (const auto& asset : summary.assets) selection.erase(asset.id);
    setSelectedAssetIDs(std::move(selection));
    // A selected folder might contain the bundle and take it along, so folder choices are dropped
    // as well.
    setSelectedFolderPaths({});
}

void ScanViewModel::selectBundleCopies(const BundleSummary& summary) {
    std::set<std::string> ids;
    for (const auto& asset : summary.assets) {
        // Protected files are left out here; the one-copy rule behind addToCleanupSelection then
        // spares a copy if a group lies wholly inside the bundle.
        if (!isProtectedForSelection(asset)) ids.insert(asset.id);
    }
    addToCleanupSelection(ids);
    setSelectedFolderPaths({});
}

void ScanViewModel::selectOutsideDuplicates(const BundleSummary& summary) {
    std::set<std::string> bundle;
    for (const auto& asset : summary.assets) bundle.insert(asset.id);
    const Groups groups = groups_; // the additions below do not change the groups
    for (const auto& group : *groups) {
        const bool touchesBundle = std::any_of(group.assets.begin(), group.assets.end(),
                                               [&](const VideoAsset& asset) { return bundle.contains(asset.id); });
        if (!touchesBundle) continue;
        std::set<std::string> outside;
        for (const auto& asset : group.assets) {
            // Inside is judged by the bundle's root path, not by the ids collected above, so a
            // file under the same root counts as inside even if the summary does not list it.
            const bool inThisBundle = asset.bundleContext && asset.bundleContext->rootPath == summary.context.rootPath;
            if (!inThisBundle && !isProtectedForSelection(asset)) outside.insert(asset.id);
        }
        addToCleanupSelection(outside);
    }
    setSelectedFolderPaths({});
}

// ---- keeper choice -------------------------------------------------------------------------------

void ScanViewModel::makeKeeper(const VideoAsset& asset) {
    if (isCleanupOperationInProgress()) return;
    // Finds the group by comparing whole assets, not ids. If no shown group holds an equal asset,
    // nothing changes.
    const auto found = std::find_if(groups_->begin(), groups_->end(), [&](const MatchGroup& group) {
        return std::find(group.assets.begin(), group.assets.end(), asset) != group.assets.end();
    });
    if (found == groups_->end()) return;
    const auto index = static_cast<std::size_t>(found - groups_->begin());
    std::set<std::string> groupIDs;
    for (const auto& member : found->assets) groupIDs.insert(member.id);
    // Clears any earlier choice in the group so that it has one manual keeper: if a was chosen and
    // b is chosen now, only b remains. Other groups keep theirs.
    for (const auto& id : groupIDs) manualKeeperAssetIDs_.erase(id);
    manualKeeperAssetIDs_.insert(asset.id);

    auto groups = std::make_shared<std::vector<MatchGroup>>(*groups_);
    (*groups)[index].suggestedKeepAssetID = asset.id;
    const MatchGroup changed = (*groups)[index];
    setGroups(groups);

    const MatchGroup only[] = {changed};
    const auto choice = CleanupPlanner::smartSelectionReport(
                            only, protectedFolderPaths_, settings_.keeperPolicy(), manualKeeperAssetIDs_,
                            {settings_.allowTaggedFiles, settings_.allowBundleFiles})
                            .selectedAssetIDs;
    // Only this group's ticks are removed, including one on the new keeper, before the fresh
    // proposal is added. Ticks in other groups are carried over.
    std::set<std::string> selection = selectedAssetIDs_;
    for (const auto& id : groupIDs) selection.erase(id);
    setSelectedAssetIDs(std::move(selection));
    addToCleanupSelection(choice);
    // Marked after the selection is set, so the group counts as proposed and a later regrouping
    // works out its ticks again.
    markProposed(only);
    setSelectedFolderPaths({});
    // The selection has just been set, so it is not reset here; the call renews the focus and the
    // proof frames.
    selectGroup(changed, false);
    saveLastCompletedAnalysisSoon();
}

} // namespace veradon
