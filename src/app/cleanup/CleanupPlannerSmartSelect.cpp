// Smart Select and the repair that keeps one copy per group.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/cleanup/CleanupPlanner.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/model/matching/SameVideoLinks.hpp"
#include "core/model/tags/DuplicateTag.hpp"
#include "core/model/video/FileKey.hpp"
#include "core/model/video/FreedBytes.hpp"
#include "core/model/video/ProtectedFolders.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

// The strength order of match kinds, shared with the incoming review: exact 0 ... different 3.
int selectionRank(MatchKind kind) { return IncomingDuplicatePolicy::matchRank(kind); }

// Whether decision a is stronger than b: the stronger kind, then the higher confidence.
bool isStronger(const MatchDecision& a, const MatchDecision& b) {
    const int rank = selectionRank(a.kind);
    const int bestRank = selectionRank(b.kind);
    return rank < bestRank || (rank == bestRank && a.confidence > b.confidence);
}

// What a copy shows: byte-identical copies (one non-empty exact hash) show one content, every
// other copy its own.
std::string contentKey(const VideoAsset& asset) { return asset.hasExactHash() ? "hash:" + asset.exactHash : "asset:" + asset.id; }

// How each copy of a group matches the keeper, judged by what it is rather than by which of its
// byte-identical twins a decision happens to name: a twin of the keeper is an exact match, and any
// other copy takes the strongest decision between the keeper's twins and its own (the earlier one
// on a full tie). A name of the keeper's own file is no copy and gets nothing; nor does a copy that
// no decision links to the keeper's content.
std::unordered_map<std::string, MatchKind> matchesWithKeeper(const VideoAsset& keeper, std::span<const VideoAsset> copies,
                                                             std::span<const MatchDecision> decisions) {
    const std::string keeperContent = contentKey(keeper);
    std::unordered_map<std::string, std::string> contentByID;
    for (const VideoAsset& copy : copies) contentByID.emplace(copy.id, contentKey(copy));
    std::unordered_map<std::string, const MatchDecision*> strongestByContent;
    for (const MatchDecision& d : decisions) {
        const auto left = contentByID.find(d.leftAssetID);
        const auto right = contentByID.find(d.rightAssetID);
        if (left == contentByID.end() || right == contentByID.end() || left->second == right->second) continue;
        const std::string* other = left->second == keeperContent    ? &right->second
                                   : right->second == keeperContent ? &left->second
                                                                    : nullptr;
        if (other == nullptr) continue;
        const MatchDecision*& best = strongestByContent[*other];
        if (best == nullptr || isStronger(d, *best)) best = &d;
    }
    std::unordered_map<std::string, MatchKind> kinds;
    for (const VideoAsset& copy : copies) {
        if (copy.id == keeper.id || FileKey::of(copy) == FileKey::of(keeper)) continue;
        const std::string& content = contentByID.at(copy.id);
        if (content == keeperContent) {
            kinds.emplace(copy.id, MatchKind::exact);
        } else if (const auto best = strongestByContent.find(content); best != strongestByContent.end()) {
            kinds.emplace(copy.id, best->second->kind);
        }
    }
    return kinds;
}

// A selection rests on exact and same-video decisions alone: under `exactOnly` on byte-identical
// copies only. A probable match, whatever the settings, may be another video that looks alike.
bool selectionAllows(MatchKind kind, const KeeperPolicy& policy) {
    if (policy.kind() == KeeperPolicy::Kind::exactOnly) return kind == MatchKind::exact;
    return kind == MatchKind::exact || kind == MatchKind::same;
}

// The files (names of one file count once) that probable decisions tie to the keeper, directly or
// through other copies, though no chain of exact or same-video decisions does: copies Smart Select
// leaves for a person to check.
std::unordered_set<std::string> filesTiedByProbableMatchesAlone(const VideoAsset& keeper,
                                                                std::span<const VideoAsset* const> members,
                                                                std::span<const MatchDecision> decisions,
                                                                const SameVideoLinks& sameVideo) {
    std::vector<MatchDecision> likeSame(decisions.begin(), decisions.end());
    for (MatchDecision& d : likeSame) {
        if (d.kind == MatchKind::probable) d.kind = MatchKind::same;
    }
    const SameVideoLinks tied(members, likeSame);
    std::unordered_set<std::string> files;
    for (const VideoAsset* member : members) {
        if (tied.linked(member->id, keeper.id) && !sameVideo.linked(member->id, keeper.id)) files.insert(FileKey::of(*member));
    }
    return files;
}

// Keeps the kept copies of groups that spread over the same folders in one of those folders.
// Lives for one Smart Select run; earlier groups influence later ones.
class FolderKeeperConsistency {
public:
    explicit FolderKeeperConsistency(CleanupPathResolver& paths) : paths_(paths) {}

    // The keeper among `candidates` (the group's equivalent keeper candidates) that lies in the
    // folder kept most often so far for the same set of folders.
    const VideoAsset* preferredKeeper(const std::vector<const VideoAsset*>& candidates,
                                      std::span<const MatchDecision> decisions, const KeeperPolicy& policy) {
        if (candidates.size() < 2) return nullptr;
        const auto key = choiceSetKey(candidates);
        if (!key) return nullptr;
        const auto counts = keptFolderCountsByChoiceSet_.find(*key);
        if (counts == keptFolderCountsByChoiceSet_.end()) return nullptr;
        std::int64_t highest = 0;
        for (const auto& [folder, count] : counts->second) highest = std::max(highest, count);
        if (highest <= 0) return nullptr;
        std::vector<const VideoAsset*> preferred;
        for (const VideoAsset* candidate : candidates) {
            const auto count = counts->second.find(paths_.normalized(candidate->folderPath()));
            if (count != counts->second.end() && count->second == highest) preferred.push_back(candidate);
        }
        if (preferred.empty()) return nullptr;
        return policy.preferredAsset(std::span<const VideoAsset* const>(preferred), decisions);
    }

    void record(const VideoAsset& keeper, const std::vector<const VideoAsset*>& candidates) {
        if (candidates.size() < 2) return;
        const bool keeperIsCandidate =
            std::any_of(candidates.begin(), candidates.end(), [&](const VideoAsset* c) { return c->id == keeper.id; });
        if (!keeperIsCandidate) return;
        const auto key = choiceSetKey(candidates);
        if (!key) return;
        ++keptFolderCountsByChoiceSet_[*key][paths_.normalized(keeper.folderPath())];
    }

private:
    // The distinct normalized folders in plain text order, joined with U+001F; none for fewer than two.
    std::optional<std::string> choiceSetKey(const std::vector<const VideoAsset*>& assets) {
        std::vector<std::string> folders;
        for (const VideoAsset* asset : assets) folders.push_back(paths_.normalized(asset->folderPath()));
        std::sort(folders.begin(), folders.end(),
                  [](const std::string& a, const std::string& b) { return text::compareNormalized(a, b) < 0; });
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        if (folders.size() < 2) return std::nullopt;
        std::string key;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (i > 0) key += '\x1F';
            key += folders[i];
        }
        return key;
    }

    CleanupPathResolver& paths_;
    std::unordered_map<std::string, std::unordered_map<std::string, std::int64_t>> keptFolderCountsByChoiceSet_;
};

} // namespace

SmartSelectionReport CleanupPlanner::smartSelectionReport(std::span<const MatchGroup> groups,
                                                          const std::set<std::string>& protectedFolderPaths,
                                                          const KeeperPolicy& keeperPolicy,
                                                          const std::set<std::string>& manualKeeperAssetIDs,
                                                          SmartSelectOptions options, CleanupPathResolver* paths) {
    CleanupPathResolver localPaths;
    FolderKeeperConsistency consistency(paths ? *paths : localPaths);
    SmartSelectionReport report;
    std::unordered_set<std::string> selection;

    for (const MatchGroup& group : groups) {
        const auto fileCount = static_cast<std::int64_t>(group.assets.size());
        report.groupCount += 1;
        report.groupedFileCount += fileCount;
        // Names of one file count as one file.
        std::unordered_set<std::string> files;
        for (const VideoAsset& asset : group.assets) files.insert(FileKey::of(asset));
        report.redundantFileCount += files.empty() ? 0 : static_cast<std::int64_t>(files.size()) - 1;
        // A copy the scan ran out of time on was not checked through, members judged different from
        // each other may each hold what no other copy does, of copies that all look damaged none is
        // known sound, and where each copy lacks what another holds none may stand for the rest:
        // only a person who looked decides what goes.
        if (const MatchGroup::ReviewReason reason = group.reviewReason(); reason != MatchGroup::ReviewReason::none) {
            report.reviewGroupCount += 1;
            switch (reason) {
            case MatchGroup::ReviewReason::none: break;
            case MatchGroup::ReviewReason::copyRanOutOfTime: report.uncheckedGroupCount += 1; break;
            case MatchGroup::ReviewReason::membersDisagree: report.disagreeingGroupCount += 1; break;
            case MatchGroup::ReviewReason::noCopyKnownSound: report.unsoundGroupCount += 1; break;
            case MatchGroup::ReviewReason::noCopyHoldsAll: report.incompleteGroupCount += 1; break;
            }
            continue;
        }

        // A file also counts as protected when it lies at any depth below a protected folder.
        std::vector<VideoAsset> working(group.assets.begin(), group.assets.end());
        for (VideoAsset& asset : working) asset.isProtected = ProtectedFolders::protects(protectedFolderPaths, asset);

        // Bundle files not allowed: the policy keeps a copy outside the bundles when there is one, so
        // that the video never stays only inside another application's library.
        std::vector<const VideoAsset*> keepable;
        for (const VideoAsset& asset : working) {
            if (options.allowBundleFiles || !asset.bundleContext) keepable.push_back(&asset);
        }
        if (keepable.empty()) {
            for (const VideoAsset& asset : working) keepable.push_back(&asset);
        }
        const std::vector<const VideoAsset*> candidates = keeperPolicy.equivalentKeeperCandidates(keepable, group.decisions);
        const VideoAsset* keeper = nullptr;
        for (const VideoAsset& asset : working) {
            if (manualKeeperAssetIDs.contains(asset.id)) {
                keeper = &asset;
                break;
            }
        }
        if (keeper == nullptr) keeper = consistency.preferredKeeper(candidates, group.decisions, keeperPolicy);
        if (keeper == nullptr) keeper = keeperPolicy.preferredAsset(keepable, group.decisions);
        if (keeper == nullptr) {
            report.policySkippedGroupCount += 1;
            continue;
        }
        consistency.record(*keeper, candidates);

        std::unordered_set<std::string> keeperTags;
        for (const FinderTag& tag : keeper->finderTags) keeperTags.insert(tag.id());
        // The program's own duplicate tag is no user's tag: it spares no copy.
        const auto hasUserTagTheKeeperLacks = [&](const VideoAsset& asset) {
            return std::any_of(asset.finderTags.begin(), asset.finderTags.end(), [&](const FinderTag& tag) {
                return !keeperTags.contains(tag.id()) && !DuplicateTag::isDuplicateTag(tag);
            });
        };

        // Only copies known to show the keeper's video may go: joined to it by exact or same-video
        // decisions, directly or through other copies joined so. A copy joined only through others
        // counts as the same video.
        std::vector<const VideoAsset*> members;
        for (const VideoAsset& asset : working) members.push_back(&asset);
        const SameVideoLinks links(members, group.decisions);
        const auto probableFiles = filesTiedByProbableMatchesAlone(*keeper, members, group.decisions, links);
        report.probableFileCount += static_cast<std::int64_t>(probableFiles.size());
        report.probableGroupCount += probableFiles.empty() ? 0 : 1;
        std::unordered_map<std::string, MatchKind> allowed = matchesWithKeeper(*keeper, working, group.decisions);
        for (const VideoAsset& asset : working) {
            if (asset.id == keeper->id || FileKey::of(asset) == FileKey::of(*keeper)) continue;
            // A copy that holds more than the keeper (a longer span, sound, intact pictures) stays,
            // whoever chose the keeper.
            if (!links.linked(asset.id, keeper->id) || !KeeperPolicy::holdsAll(*keeper, asset, members, group.decisions)) {
                allowed.erase(asset.id);
            } else if (const auto kind = allowed.find(asset.id); kind == allowed.end() || kind->second == MatchKind::probable) {
                allowed.insert_or_assign(asset.id, MatchKind::same);
            }
        }
        std::erase_if(allowed, [&](const auto& entry) { return !selectionAllows(entry.second, keeperPolicy); });
        if (allowed.empty()) {
            report.policySkippedGroupCount += 1;
            continue;
        }
        report.exactOrSameGroupCount += 1;

        for (const VideoAsset& asset : working) {
            const auto kind = allowed.find(asset.id);
            if (kind == allowed.end()) continue;
            if (asset.isProtected) {
                report.protectedFileCount += 1;
                report.protectedFolderPaths.insert(asset.folderPath());
            } else if (asset.bundleContext && !options.allowBundleFiles) {
                report.bundleFileCount += 1;
            } else if (!options.allowTaggedFiles && hasUserTagTheKeeperLacks(asset)) {
                report.taggedFileCount += 1;
            } else {
                selection.insert(asset.id);
            }
        }

        // A keeper selected as a copy of an earlier group goes back when its group would lose every copy.
        const bool wholeGroupSelected = std::all_of(working.begin(), working.end(),
                                                    [&](const VideoAsset& asset) { return selection.contains(asset.id); });
        if (wholeGroupSelected) selection.erase(keeper->id);
    }

    report.selectedAssetIDs = std::set<std::string>(selection.begin(), selection.end());
    FreedBytes freed;
    std::unordered_set<std::string> counted;
    for (const MatchGroup& group : groups) {
        for (const VideoAsset& asset : group.assets) {
            if (counted.insert(asset.id).second) freed.add(asset, selection.contains(asset.id));
        }
    }
    report.selectedBytes = freed.total();
    return report;
}

std::optional<std::string> CleanupPlanner::keeperOf(const MatchGroup& group, const std::set<std::string>& manualKeeperAssetIDs) {
    for (const VideoAsset& asset : group.assets) {
        if (manualKeeperAssetIDs.contains(asset.id)) return asset.id;
    }
    const bool suggestionIsMember =
        group.suggestedKeepAssetID && std::any_of(group.assets.begin(), group.assets.end(), [&](const VideoAsset& asset) {
            return asset.id == *group.suggestedKeepAssetID;
        });
    if (suggestionIsMember) return group.suggestedKeepAssetID;
    return std::nullopt;
}

std::set<std::string> CleanupPlanner::selectionKeepingOneCopyPerGroup(std::set<std::string> selection,
                                                                      std::span<const MatchGroup> groups,
                                                                      const std::set<std::string>& manualKeeperAssetIDs) {
    for (const std::string& id : manualKeeperAssetIDs) selection.erase(id);
    for (const MatchGroup& group : groups) {
        if (group.assets.empty()) continue;
        const bool wholeGroupSelected = std::all_of(group.assets.begin(), group.assets.end(),
                                                    [&](const VideoAsset& asset) { return selection.contains(asset.id); });
        if (!wholeGroupSelected) continue;
        const auto keeper = keeperOf(group, manualKeeperAssetIDs);
        selection.erase(keeper ? *keeper : group.assets.front().id);
    }
    return selection;
}

} // namespace veradon
