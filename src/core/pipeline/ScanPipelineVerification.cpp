// Verification of a scan: a decision per candidate pair on verification fingerprints (kept in a
// small LRU cache), the precision filter and the duplicate groups.

#include <optional>
#include <set>

#include "core/matching/GroupAssembler.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/pipeline/ScanPipelineReporter.hpp"
#include "core/pipeline/VerificationFingerprintCache.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

using scan_pipeline_detail::describe;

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

const VideoAsset& resolve(const AssetTable& assetsByID, const VideoAsset& side) {
    const auto found = assetsByID.find(side.id);
    return found == assetsByID.end() ? side : found->second;
}

// Byte-identical copies show the same pictures, so the copies of one exact hash share one cached
// verification fingerprint; any other asset has one of its own.
std::string cacheKey(const VideoAsset& asset) {
    return asset.hasExactHash() ? "exact:" + asset.exactHash : "asset:" + asset.id;
}

} // namespace

std::set<std::string> ScanPipeline::verificationAssetIDs(const std::vector<MatchCandidate>& candidates,
                                                         const AssetTable& assetsByID) {
    std::set<std::string> ids;
    for (const auto& candidate : candidates) {
        const VideoAsset& left = resolve(assetsByID, candidate.left);
        const VideoAsset& right = resolve(assetsByID, candidate.right);
        if (isExactHashMatch(left, right)) continue;
        ids.insert(left.id);
        ids.insert(right.id);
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

        std::vector<MatchDecision> decisions;
        std::int64_t visibleMatches = 0;
        for (const auto& candidate : input.candidates) {
            if (cancellation::isCancelled()) break;
            if (waitIfPaused) waitIfPaused();
            const VideoAsset& left = resolve(input.assetsByID, candidate.left);
            const VideoAsset& right = resolve(input.assetsByID, candidate.right);
            MatchDecision decision;
            if (isExactHashMatch(left, right)) {
                decision = engine_.decide(left, right);
            } else {
                const std::optional<VisualFingerprint> leftFingerprint = fingerprintForVerification(left);
                if (cancellation::isCancelled()) break;
                const std::optional<VisualFingerprint> rightFingerprint = fingerprintForVerification(right);
                if (cancellation::isCancelled()) break;
                if (leftFingerprint && rightFingerprint) {
                    VideoAsset verifiedLeft = left;
                    VideoAsset verifiedRight = right;
                    verifiedLeft.verificationFingerprint = *leftFingerprint;
                    verifiedRight.verificationFingerprint = *rightFingerprint;
                    decision = engine_.decide(verifiedLeft, verifiedRight);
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
        const AssetTable snapshots = resultAssetsByID(input.assetsByID);
        if (cancellation::isCancelled()) return ScanResult{values(snapshots), std::move(decisions), {}, progress_};

        std::vector<MatchDecision> allowed;
        for (const auto& decision : decisions) {
            if (allows(session_.resultPrecision, decision.kind)) allowed.push_back(decision);
        }
        std::vector<MatchGroup> groups;
        for (auto& group : GroupAssembler(session_.keeperPolicy).groups(values(snapshots), allowed)) {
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
    std::optional<VisualFingerprint> fingerprintForVerification(const VideoAsset& asset) {
        const std::string key = cacheKey(asset);
        if (auto cached = cache_.value(key)) {
            // A byte-identical twin's fingerprint stands for this copy too: it counts as prepared,
            // without a decode and without an event of its own.
            if (prepared_.insert(asset.id).second) {
                progress_.verificationAssetsPrepared = static_cast<std::int64_t>(prepared_.size());
            }
            return cached;
        }
        progress_.currentFile = asset.displayName();
        progress_.activeFiles = std::vector<std::string>{asset.displayName()};
        reporter_.progress(progress_);

        std::optional<VisualFingerprint> fingerprint;
        try {
            VideoAsset prepared = scanner_.ensureVerificationFingerprint(asset, session_.useFingerprintCache);
            if (prepared.hasVerificationFingerprint()) fingerprint = std::move(prepared.verificationFingerprint);
        } catch (...) {
            reporter_.warning(L10n::format("Could not prepare visual proof for %@: %@",
                                           {asset.displayName(), describe(std::current_exception())}));
        }
        if (fingerprint) cache_.insert(*fingerprint, key);
        prepared_.insert(asset.id);
        progress_.verificationAssetsPrepared = static_cast<std::int64_t>(prepared_.size());
        progress_.activeFiles.reset();
        reporter_.progress(progress_);
        return fingerprint;
    }

    VideoScanning& scanner_;
    const MatchEngine& engine_;
    const ScanSession& session_;
    Reporter& reporter_;

    ScanProgress progress_;
    VerificationFingerprintCache cache_{kVerificationCacheCapacity};
    std::set<std::string> prepared_;
};

ScanResult ScanPipeline::verifyMatches(const ScanCandidateResult& candidates, const ScanSession& session,
                                       const EventHandler& eventHandler, const PauseGateWait& waitIfPaused) {
    Reporter reporter(mainExecutor_, eventHandler);
    Verification verification(*this, session, reporter);
    return verification.run(candidates, waitIfPaused);
}

} // namespace veradon
