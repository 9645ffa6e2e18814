// The candidate search of a scan: quick prefilter of same-size files, full hashes of the files whose
// size and quick signature match, probe screening, fast fingerprints and the candidate pairs.

#include <algorithm>
#include <map>
#include <set>

#include "core/pipeline/ScanPipeline.hpp"
#include "core/pipeline/ScanPipelineReporter.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"
#include "core/scanner/VideoScannerError.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/WorkerWindow.hpp"

namespace veradon {

// The state of one call of the candidate search. Lives on the scan's thread; the worker windows'
// operations receive copies of assets and never touch it.
class ScanPipeline::CandidateSearch {
public:
    CandidateSearch(ScanPipeline& pipeline, const ScanSession& session, Reporter& reporter,
                    const PauseGateWait& waitIfPaused)
        : scanner_(pipeline.scanner_), engine_(pipeline.matchEngine_), session_(session), reporter_(reporter),
          waitIfPaused_(waitIfPaused) {}

    ScanCandidateResult run(const ScanIndexResult& index) {
        table_ = index.assetsByID;
        progress_ = index.progress;
        progress_.phase = ScanPhase::findDuplicates;
        progress_.currentFile = L10n::tr("Preparing match candidates");
        reporter_.send(ScanEvent::PhaseStarted{ScanPhase::findDuplicates, progress_});
        if (cancellation::isCancelled()) return partialResult();

        quickPrefilter();
        if (cancellation::isCancelled()) return partialResult();
        exactHashing();
        if (cancellation::isCancelled()) return partialResult();
        reportExactCandidates();

        probeScreening();
        if (cancellation::isCancelled()) return partialResult();
        fastFingerprints();
        if (cancellation::isCancelled()) return partialResult();
        return candidatePairs();
    }

private:
    using Window = WorkerWindow<VideoAsset, VideoAsset>;

    ScanCandidateResult partialResult() const { return ScanCandidateResult{table_, {}, progress_}; }

    std::vector<VideoAsset> tableValues() const {
        std::vector<VideoAsset> values;
        values.reserve(table_.size());
        for (const auto& [id, asset] : table_) values.push_back(asset);
        return values;
    }

    // The assets of the ids (ascending), as the table holds them.
    std::vector<VideoAsset> lookUp(const std::set<std::string>& ids) const {
        std::vector<VideoAsset> assets;
        for (const auto& id : ids) {
            if (auto found = table_.find(id); found != table_.end()) assets.push_back(found->second);
        }
        return assets;
    }

    void setCurrentFile(bool hasWork, std::string_view workText, std::string_view emptyText) {
        progress_.currentFile = L10n::tr(hasWork ? workText : emptyText);
    }

    template <typename Value>
    void configure(WorkerWindow<VideoAsset, Value>& window) {
        if (waitIfPaused_) window.waitIfPaused = waitIfPaused_;
        window.onStart = [this](const VideoAsset& asset) { markAssetStarted(asset); };
        window.onFinish = [this](const VideoAsset& asset) { markAssetFinished(asset); };
    }

    void warn(std::string_view format, const VideoAsset& asset, const std::exception_ptr& error) {
        if (auto text = scan_pipeline_detail::failureWarning(format, asset.displayName(), error)) {
            reporter_.warning(std::move(*text));
        }
    }

    void publishActiveFiles() {
        std::vector<std::string> names;
        for (const auto& [id, name] : active_) names.push_back(name);
        std::sort(names.begin(), names.end());
        if (names.empty()) {
            progress_.activeFiles.reset();
        } else {
            progress_.activeFiles = std::move(names);
        }
    }

    void markAssetStarted(const VideoAsset& asset) {
        active_[asset.id] = asset.displayName();
        publishActiveFiles();
        reporter_.progress(progress_);
    }

    void markAssetFinished(const VideoAsset& asset) {
        active_.erase(asset.id);
        publishActiveFiles();
    }

    // --- Exact stages ---

    void quickPrefilter() {
        const std::set<std::string> ids = engine_.exactHashCandidateIDs(tableValues());
        prefilterList_ = lookUp(ids);
        progress_.exactPrefilterVideos = static_cast<std::int64_t>(ids.size());
        progress_.exactPrefilteredVideos = 0;
        progress_.exactHashVideos = 0;
        progress_.exactHashedVideos = 0;
        progress_.candidateVideos = 0;
        progress_.fingerprintedVideos = 0;
        setCurrentFile(!ids.empty(), "Quick exact prefilter", "No same-size files to prefilter");
        reporter_.progress(progress_);

        for (const auto& asset : prefilterList_) sizeGroups_[asset.metadata.fileSize].push_back(asset.id);

        std::set<std::string> finished;
        WorkerWindow<VideoAsset, std::string> window;
        configure(window);
        window.operation = [this](const VideoAsset& asset) { return scanner_.quickExactSignature(asset); };
        window.onOutcome = [&](WorkerWindow<VideoAsset, std::string>::Outcome&& outcome) {
            const VideoAsset& asset = outcome.item;
            finished.insert(asset.id);
            if (outcome.succeeded()) {
                signatures_[asset.id] = std::move(*outcome.value);
            } else {
                failedSizes_.insert(asset.metadata.fileSize);
                warn("Could not prefilter %@; falling back to full hash for its size bucket: %@", asset, outcome.error);
            }
            progress_.exactPrefilteredVideos = static_cast<std::int64_t>(finished.size());
            reporter_.progress(progress_);
        };
        window.run(prefilterList_, ScanWorkloadPolicy::hashWorkerCount(static_cast<std::int64_t>(ids.size())));
    }

    void exactHashing() {
        std::set<std::string> hashSet;
        for (const auto& [size, ids] : sizeGroups_) {
            if (failedSizes_.contains(size)) {
                hashSet.insert(ids.begin(), ids.end());
                continue;
            }
            std::map<std::string, std::vector<std::string>> bySignature;
            for (const auto& id : ids) {
                const auto found = signatures_.find(id);
                bySignature[found == signatures_.end() ? std::string() : found->second].push_back(id);
            }
            for (const auto& [signature, members] : bySignature) {
                if (!signature.empty() && members.size() >= 2) hashSet.insert(members.begin(), members.end());
            }
        }
        progress_.exactHashVideos = static_cast<std::int64_t>(hashSet.size());
        progress_.exactHashedVideos = 0;
        setCurrentFile(!hashSet.empty(), "Hashing exact candidates", "No exact hash candidates after quick prefilter");
        reporter_.progress(progress_);

        std::set<std::string> finished;
        Window window;
        configure(window);
        window.operation = [this](const VideoAsset& asset) {
            return scanner_.ensureExactHash(asset, session_.useFingerprintCache);
        };
        window.onOutcome = [&](Window::Outcome&& outcome) {
            const VideoAsset& asset = outcome.item;
            finished.insert(asset.id);
            if (outcome.succeeded()) {
                VideoAsset hashed = applySessionFlags(std::move(*outcome.value), session_);
                const std::string id = hashed.id;
                table_.insert_or_assign(id, std::move(hashed));
            } else {
                warn("Could not hash %@: %@", asset, outcome.error);
            }
            progress_.exactHashedVideos = static_cast<std::int64_t>(finished.size());
            reporter_.progress(progress_);
        };
        window.run(lookUp(hashSet), ScanWorkloadPolicy::hashWorkerCount(static_cast<std::int64_t>(hashSet.size())));
    }

    void reportExactCandidates() {
        const std::vector<MatchCandidate> exact = engine_.generateExactCandidates(tableValues());
        progress_.candidatePairs = 0;
        progress_.verifiedPairs = 0;
        for (const auto& candidate : exact) {
            reported_.insert(candidate.id());
            reporter_.send(ScanEvent::CandidateFound{candidate, progress_});
        }
    }

    // --- Visual stages ---

    // Throws the scanner's "skipped" error for an asset whose status says not to fingerprint it.
    static void throwIfSkipped(const VideoAsset& asset) {
        if (asset.shouldSkipVisualFingerprinting()) throw VideoScannerError::skipped(asset.url, asset.libraryStatus);
    }

    void probeScreening() {
        const std::vector<VideoAsset> values = tableValues();
        std::set<std::string> screening = engine_.durationCandidateIDs(values);
        for (const auto& id : engine_.exactHashRedundantIDs(values)) screening.erase(id);
        const auto n = static_cast<std::int64_t>(screening.size());

        progress_.visualProbeVideos = 0;
        progress_.visualProbedVideos = 0;
        progress_.screeningVideos = n;
        progress_.screenedVideos = 0;
        setCurrentFile(n > 0, "Preparing 5-frame screening", "No duration-compatible videos");
        reporter_.progress(progress_);
        progress_.visualProbeVideos = n;
        progress_.visualProbedVideos = 0;
        progress_.screeningVideos = n;
        setCurrentFile(n > 0, "Screening visual probes", "No plausible visual neighbors");
        reporter_.progress(progress_);

        std::set<std::string> probed;
        Window window;
        configure(window);
        window.operation = [this](const VideoAsset& asset) {
            throwIfSkipped(asset);
            return scanner_.ensureProbeFingerprint(asset, session_.useFingerprintCache);
        };
        window.onOutcome = [&](Window::Outcome&& outcome) {
            if (outcome.succeeded()) {
                const VideoAsset& screened = *outcome.value;
                table_.insert_or_assign(screened.id, applySessionFlags(screened, session_));
                probed.insert(screened.id);
                reporter_.send(ScanEvent::ProbeScreened{screened, progress_});
            } else {
                probed.insert(outcome.item.id);
                if (!isSkippedVisualError(outcome.error)) warn("Could not probe %@: %@", outcome.item, outcome.error);
            }
            progress_.visualProbedVideos = static_cast<std::int64_t>(probed.size());
            progress_.screenedVideos = static_cast<std::int64_t>(probed.size());
            reporter_.progress(progress_);
        };
        window.run(lookUp(screening), ScanWorkloadPolicy::visualWorkerCount(n));
        if (cancellation::isCancelled()) return;
        progress_.currentFile = L10n::tr("Preparing visual matches");
        reporter_.progress(progress_);
    }

    void fastFingerprints() {
        const std::set<std::string> visualCandidates = engine_.probeCandidateIDs(tableValues());
        const auto m = static_cast<std::int64_t>(visualCandidates.size());
        progress_.visualCandidateVideos = m;
        progress_.visualFingerprintedVideos = 0;
        progress_.candidateVideos = m;
        progress_.fingerprintedVideos = 0;
        setCurrentFile(m > 0, "Fingerprinting visual candidates", "No visual candidates");
        reporter_.progress(progress_);

        std::set<std::string> fingerprinted;
        Window window;
        configure(window);
        window.operation = [this](const VideoAsset& asset) {
            throwIfSkipped(asset);
            return scanner_.ensureFastFingerprint(asset, session_.useFingerprintCache);
        };
        window.onOutcome = [&](Window::Outcome&& outcome) {
            if (outcome.succeeded()) {
                const std::string id = outcome.value->id;
                table_.insert_or_assign(id, applySessionFlags(std::move(*outcome.value), session_));
                fingerprinted.insert(id);
            } else {
                fingerprinted.insert(outcome.item.id);
                if (!isSkippedVisualError(outcome.error)) warn("Could not fingerprint %@: %@", outcome.item, outcome.error);
            }
            progress_.visualFingerprintedVideos = static_cast<std::int64_t>(fingerprinted.size());
            progress_.fingerprintedVideos = static_cast<std::int64_t>(fingerprinted.size());
            reporter_.progress(progress_);
        };
        window.run(lookUp(visualCandidates), ScanWorkloadPolicy::visualWorkerCount(m));
        if (cancellation::isCancelled()) return;
        progress_.currentFile = L10n::tr("Comparing candidates");
        reporter_.progress(progress_);
    }

    ScanCandidateResult candidatePairs() {
        std::vector<MatchCandidate> candidates = engine_.generateCandidates(tableValues());
        progress_.candidatePairs = static_cast<std::int64_t>(candidates.size());
        for (const auto& candidate : candidates) {
            if (reported_.insert(candidate.id()).second) {
                reporter_.send(ScanEvent::CandidateFound{candidate, progress_});
            }
        }
        reporter_.progress(progress_);
        reporter_.send(ScanEvent::PhaseFinished{ScanPhase::findDuplicates, progress_});
        return ScanCandidateResult{table_, std::move(candidates), progress_};
    }

    const VideoScanning& scanner_;
    const MatchEngine& engine_;
    const ScanSession& session_;
    Reporter& reporter_;
    const PauseGateWait& waitIfPaused_;

    AssetTable table_;
    ScanProgress progress_;
    std::map<std::string, std::string> active_; // asset id -> display name of every running file
    std::set<std::string> reported_;            // ids of the candidates reported so far

    std::vector<VideoAsset> prefilterList_;
    std::map<std::int64_t, std::vector<std::string>> sizeGroups_; // size -> ids, in list order
    std::map<std::string, std::string> signatures_;
    std::set<std::int64_t> failedSizes_;
};

ScanCandidateResult ScanPipeline::findDuplicates(const ScanIndexResult& index, const ScanSession& session,
                                                 const EventHandler& eventHandler,
                                                 const PauseGateWait& waitIfPaused) {
    Reporter reporter(mainExecutor_, eventHandler);
    CandidateSearch search(*this, session, reporter, waitIfPaused);
    return search.run(index);
}

} // namespace veradon
