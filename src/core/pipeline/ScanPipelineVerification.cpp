// Verification of a scan: a decision per candidate pair on verification fingerprints (kept in a
// small LRU cache), the precision filter and the duplicate groups.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/matching/GroupAssembler.hpp"
#include "core/matching/SampleFlaws.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/pipeline/ScanPipelineReporter.hpp"
#include "core/pipeline/VerificationFingerprintCache.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace {

AssetTable resultAssetsByID(const AssetTable& assetsByID) {
    AssetTable snapshots;
    for (const auto& [id, asset] : assetsByID) snapshots.emplace(id, asset.resultSnapshot());
    return snapshots;
}

std::vector<VideoAsset> values(const AssetTable& table) {
    std::vector<VideoAsset> assets;
    assets.reserve(table.size());
    for (const auto& [id, asset] : table) assets.push_back(asset);
    return assets;
}

const VideoAsset* assetOf(const AssetTable& assetsByID, const std::string& id) {
    const auto found = assetsByID.find(id);
    return found == assetsByID.end() ? nullptr : &found->second;
}

// Byte-identical copies show the same pictures, so the copies of one exact hash share one cached
// verification fingerprint; any other asset has one of its own.
std::string cacheKey(const VideoAsset& asset) {
    return asset.hasExactHash() ? "exact:" + asset.exactHash : "asset:" + asset.id;
}

// The candidates in the order they are verified: the pairs of one cluster (assets linked through
// pairs) one after another, clusters in the order of their first pair, pairs of a cluster in their
// given order. So a cluster's fingerprints are needed together and stay in the cache meanwhile.
struct VerificationPlan {
    std::vector<const MatchCandidate*> order;
    // The most fingerprints (distinct cache keys) that one cluster needs.
    std::size_t largestCluster = 0;
};

VerificationPlan verificationPlan(const std::vector<MatchCandidate>& candidates, const AssetTable& assetsByID) {
    std::unordered_map<std::string, std::size_t> node;
    std::vector<std::size_t> parent;
    const auto nodeOf = [&](const std::string& id) {
        const auto [entry, inserted] = node.try_emplace(id, parent.size());
        if (inserted) parent.push_back(parent.size());
        return entry->second;
    };
    const auto root = [&](std::size_t n) {
        while (parent[n] != n) n = parent[n] = parent[parent[n]];
        return n;
    };
    for (const auto& candidate : candidates) {
        const std::size_t a = root(nodeOf(candidate.leftID));
        const std::size_t b = root(nodeOf(candidate.rightID));
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    VerificationPlan plan;
    std::map<std::size_t, std::vector<const MatchCandidate*>> byCluster; // keyed by the first node seen
    std::map<std::size_t, std::set<std::string>> keysByCluster;
    for (const auto& candidate : candidates) {
        const std::size_t cluster = root(node.at(candidate.leftID));
        byCluster[cluster].push_back(&candidate);
        const VideoAsset* left = assetOf(assetsByID, candidate.leftID);
        const VideoAsset* right = assetOf(assetsByID, candidate.rightID);
        if (left && right && !ScanPipeline::isExactHashMatch(*left, *right)) {
            keysByCluster[cluster].insert(cacheKey(*left));
            keysByCluster[cluster].insert(cacheKey(*right));
        }
    }
    plan.order.reserve(candidates.size());
    for (auto& [cluster, pairs] : byCluster) plan.order.insert(plan.order.end(), pairs.begin(), pairs.end());
    for (const auto& [cluster, keys] : keysByCluster) plan.largestCluster = std::max(plan.largestCluster, keys.size());
    return plan;
}

bool looksDamaged(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VisualFingerprintError& e) {
        return e.errorCase() == VisualFingerprintError::Case::damaged;
    } catch (...) {
        return false;
    }
}

} // namespace

std::set<std::string> ScanPipeline::verificationAssetIDs(const std::vector<MatchCandidate>& candidates,
                                                         const AssetTable& assetsByID) {
    std::set<std::string> ids;
    for (const auto& candidate : candidates) {
        const VideoAsset* left = assetOf(assetsByID, candidate.leftID);
        const VideoAsset* right = assetOf(assetsByID, candidate.rightID);
        if (!left || !right || isExactHashMatch(*left, *right)) continue;
        ids.insert(left->id);
        ids.insert(right->id);
    }
    return ids;
}

// The state of one verification run, on the scan's thread.
class ScanPipeline::Verification {
public:
    Verification(ScanPipeline& pipeline, const ScanSession& session, Reporter& reporter)
        : scanner_(pipeline.scanner_), engine_(pipeline.matchEngine_), session_(session), reporter_(reporter) {}

    ScanResult run(const ScanCandidateResult& input, const PauseGateWait& waitIfPaused) {
        progress_ = input.progress;
        progress_.phase = ScanPhase::verifyMatches;
        progress_.verifiedPairs = 0;
        if (cancellation::isCancelled()) return ScanResult{values(resultAssetsByID(input.assetsByID)), {}, {}, progress_};

        const std::set<std::string> needed = verificationAssetIDs(input.candidates, input.assetsByID);
        progress_.verificationAssetVideos = static_cast<std::int64_t>(needed.size());
        progress_.verificationAssetsPrepared = 0;
        progress_.currentFile = L10n::tr(needed.empty() ? "Verifying pairs" : "Preparing verification");
        reporter_.send(ScanEvent::PhaseStarted{ScanPhase::verifyMatches, progress_});

        const VerificationPlan plan = verificationPlan(input.candidates, input.assetsByID);
        cache_ = VerificationFingerprintCache(
            std::max(kVerificationCacheCapacity, std::min(plan.largestCluster, kLargestClusterCacheCapacity)));
        std::vector<MatchDecision> decisions;
        std::int64_t visibleMatches = 0;
        for (const MatchCandidate* candidate : plan.order) {
            if (cancellation::isCancelled()) break;
            if (waitIfPaused) waitIfPaused();
            const VideoAsset* leftAsset = assetOf(input.assetsByID, candidate->leftID);
            const VideoAsset* rightAsset = assetOf(input.assetsByID, candidate->rightID);
            if (!leftAsset || !rightAsset) continue; // not an asset of this scan
            const VideoAsset& left = *leftAsset;
            const VideoAsset& right = *rightAsset;
            MatchDecision decision;
            if (isExactHashMatch(left, right)) {
                decision = engine_.decide(left, right);
            } else {
                // A damaged or incomplete file joins no visual group: its pairs get no decision.
                std::optional<VisualFingerprint> leftFingerprint = fingerprintForVerification(left);
                if (cancellation::isCancelled()) break;
                std::optional<VisualFingerprint> rightFingerprint;
                if (!isDamaged(left)) rightFingerprint = fingerprintForVerification(right);
                if (cancellation::isCancelled()) break;
                if (isDamaged(left) || isDamaged(right)) {
                    ++progress_.verifiedPairs;
                    reporter_.progress(progress_);
                    continue;
                }
                if (leftFingerprint && rightFingerprint) {
                    VideoAsset verifiedLeft = left;
                    VideoAsset verifiedRight = right;
                    verifiedLeft.verificationFingerprint = std::move(leftFingerprint);
                    verifiedRight.verificationFingerprint = std::move(rightFingerprint);
                    decision = engine_.decide(verifiedLeft, verifiedRight);
                    const double longest = std::max(left.metadata.duration, right.metadata.duration);
                    flaws_.record(cacheKey(left), *verifiedLeft.verificationFingerprint, cacheKey(right),
                                  *verifiedRight.verificationFingerprint,
                                  !KeeperPolicy::isShortened(left, longest) && !KeeperPolicy::isShortened(right, longest));
                } else {
                    decision = engine_.decideWithoutFullVerification(left, right);
                }
            }
            if (decision.isVisibleMatch()) ++visibleMatches;
            decisions.push_back(decision);
            ++progress_.verifiedPairs;
            progress_.probableGroups = visibleMatches;
            progress_.currentFile = L10n::tr("Verifying pairs");
            reporter_.send(ScanEvent::PairVerified{decisions.back(), progress_});
            reporter_.progress(progress_);
        }
        AssetTable snapshots = resultAssetsByID(input.assetsByID);
        for (auto& [id, asset] : snapshots) {
            if (const auto unreadable = unreadable_.find(cacheKey(asset)); unreadable != unreadable_.end())
                asset.damagedSamples = std::max(asset.damagedSamples, unreadable->second);
        }
        if (cancellation::isCancelled()) return ScanResult{values(snapshots), std::move(decisions), {}, progress_};

        const std::vector<MatchDecision> allowed = GroupAssembler::decisionsFor(session_.resultPrecision, decisions);
        const GroupAssembler assembler(session_.keeperPolicy);
        std::vector<MatchGroup> assembled = assembler.groups(values(snapshots), allowed);
        // A copy found frozen or broken against its group is no keeper: the groups form again
        // around sound representatives.
        if (markFlawedSamples(assembled, snapshots)) assembled = assembler.groups(values(snapshots), allowed);
        std::vector<MatchGroup> groups;
        for (auto& group : assembled) {
            if (!session_.ignoredGroupIDs.contains(group.id)) groups.push_back(std::move(group));
        }
        progress_.probableGroups = static_cast<std::int64_t>(groups.size());
        progress_.currentFile = L10n::tr(groups.empty() ? "No duplicate groups found" : "Built duplicate groups");
        for (const auto& group : groups) reporter_.send(ScanEvent::GroupBuilt{group, progress_});
        reporter_.progress(progress_);
        reporter_.send(ScanEvent::PhaseFinished{ScanPhase::verifyMatches, progress_});
        return ScanResult{values(snapshots), std::move(decisions), std::move(groups), progress_};
    }

private:
    bool isDamaged(const VideoAsset& asset) const { return damaged_.contains(cacheKey(asset)); }

    // Raises each group member's `damagedSamples` in `snapshots` to what its group shows against
    // it; whether any rose.
    bool markFlawedSamples(const std::vector<MatchGroup>& groups, AssetTable& snapshots) const {
        bool raised = false;
        for (const MatchGroup& group : groups) {
            std::set<std::string> members;
            for (const VideoAsset& asset : group.assets) members.insert(cacheKey(asset));
            for (const VideoAsset& asset : group.assets) {
                const std::int64_t flawed = flaws_.damagedSamples(cacheKey(asset), members);
                VideoAsset& snapshot = snapshots.at(asset.id);
                if (flawed > snapshot.damagedSamples) {
                    snapshot.damagedSamples = flawed;
                    raised = true;
                }
            }
        }
        return raised;
    }

    std::optional<VisualFingerprint> fingerprintForVerification(const VideoAsset& asset) {
        const std::string key = cacheKey(asset);
        std::optional<VisualFingerprint> cached = cache_.value(key);
        if (cached || failed_.contains(key)) {
            // A byte-identical twin's fingerprint stands for this copy too: it counts as prepared,
            // without a decode and without an event of its own. A fingerprint that failed once is
            // not tried again in this run (nor warned about again).
            if (prepared_.insert(asset.id).second) {
                progress_.verificationAssetsPrepared = static_cast<std::int64_t>(prepared_.size());
            }
            return cached;
        }
        progress_.currentFile = asset.displayName();
        progress_.activeFiles = std::vector<std::string>{asset.displayName()};
        reporter_.progress(progress_);

        std::optional<VisualFingerprint> fingerprint;
        bool cancelled = false;
        try {
            VideoAsset prepared = scanner_.ensureVerificationFingerprint(asset, session_.useFingerprintCache);
            if (prepared.hasVerificationFingerprint()) fingerprint = std::move(prepared.verificationFingerprint);
        } catch (const CancellationError&) {
            cancelled = true; // the run stops; no warning
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (looksDamaged(error)) damaged_.insert(key);
            if (auto text = scan_pipeline_detail::failureWarning("Could not prepare visual proof for %@: %@",
                                                                 asset.displayName(), error)) {
                reporter_.warning(std::move(*text));
            }
        }
        if (fingerprint) {
            if (fingerprint->unreadableSamples > 0) unreadable_[key] = fingerprint->unreadableSamples;
            cache_.insert(*fingerprint, key);
        } else if (!cancelled) {
            failed_.insert(key);
        }
        prepared_.insert(asset.id);
        progress_.verificationAssetsPrepared = static_cast<std::int64_t>(prepared_.size());
        progress_.activeFiles.reset();
        reporter_.progress(progress_);
        return fingerprint;
    }

    const VideoScanning& scanner_;
    const MatchEngine& engine_;
    const ScanSession& session_;
    Reporter& reporter_;

    ScanProgress progress_;
    VerificationFingerprintCache cache_{kVerificationCacheCapacity};
    std::set<std::string> prepared_;
    std::set<std::string> failed_;  // cache keys whose fingerprint failed in this run
    std::set<std::string> damaged_; // cache keys of files that look damaged or incomplete
    // The sample points without an intact picture of the fingerprints read, by cache key.
    std::map<std::string, std::int64_t> unreadable_;
    SampleFlaws flaws_; // what the compared fingerprints show against each other, by cache key
};

ScanResult ScanPipeline::verifyMatches(const ScanCandidateResult& candidates, const ScanSession& session,
                                       const EventHandler& eventHandler, const PauseGateWait& waitIfPaused) {
    Reporter reporter(mainExecutor_, eventHandler);
    Verification verification(*this, session, reporter);
    return verification.run(candidates, waitIfPaused);
}

} // namespace veradon
