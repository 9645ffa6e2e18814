// The candidate search of a scan: quick prefilter of same-size files, full hashes of the files whose
// size and quick signature match, probe screening, fast fingerprints and the candidate pairs.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/matching/VisualPairMemo.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/pipeline/ScanPipelineReporter.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"
#include "core/scanner/VideoScannerError.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/WorkerWindow.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {
constexpr std::string_view kLogCategory = "ScanPipeline";
} // namespace

// The state of one call of the candidate search. Lives on the scan's thread; the worker windows'
// operations read the assets of the table they were handed and touch nothing else of it: the table
// changes only on this thread, each file's entry once its operation has finished.
class ScanPipeline::CandidateSearch {
public:
    CandidateSearch(ScanPipeline& pipeline, const ScanSession& session, Reporter& reporter,
                    const PauseGateWait& waitIfPaused)
        : scanner_(pipeline.scanner_), engine_(pipeline.matchEngine_), session_(session), reporter_(reporter),
          waitIfPaused_(waitIfPaused) {}

    ScanCandidateResult run(ScanIndexResult&& index) {
        table_ = std::move(index.assetsByID);
        knownSignatures_ = std::move(index.quickSignatures);
        progress_ = std::move(index.progress);
        progress_.phase = ScanPhase::findDuplicates;
        progress_.currentFile = L10n::tr("Preparing match candidates");
        reporter_.send(ScanEvent::PhaseStarted{ScanPhase::findDuplicates, progress_});
        if (cancellation::isCancelled()) return partialResult();

        const std::set<std::string> hashCandidates = quickSignatures();
        if (cancellation::isCancelled()) return partialResult();
        exactHashes(hashCandidates);
        if (cancellation::isCancelled()) return partialResult();
        // Both read the table as the exact hashes left it.
        const std::set<std::string> screening = withTableValues([this](const std::vector<VideoAsset>& hashedValues) {
            reportExactCandidates(hashedValues);
            return screeningIDs(hashedValues);
        });
        probeScreening(screening);
        if (cancellation::isCancelled()) return partialResult();
        fastFingerprints();
        if (cancellation::isCancelled()) return partialResult();
        return candidatePairs();
    }

private:
    // The operations answer nothing for an asset they left as it was, which then stays in the table
    // uncopied.
    using Window = WorkerWindow<const VideoAsset*, std::optional<VideoAsset>>;

    // Hands the table over: the search ends with it.
    ScanCandidateResult partialResult() { return ScanCandidateResult{std::move(table_), {}, progress_}; }

    // What `use` makes of the table's assets as one list in id order. The assets are moved into
    // the list for the call and back into the table after it, so no asset is copied.
    template <typename Use>
    std::invoke_result_t<Use, const std::vector<VideoAsset>&> withTableValues(Use&& use) {
        std::vector<VideoAsset> values;
        values.reserve(table_.size());
        for (auto& [id, asset] : table_) values.push_back(std::move(asset));
        struct Restore {
            AssetTable& table;
            std::vector<VideoAsset>& values;
            ~Restore() {
                auto value = values.begin();
                for (auto& [id, asset] : table) asset = std::move(*value++);
            }
        } restore{table_, values};
        return use(static_cast<const std::vector<VideoAsset>&>(values));
    }

    // Puts an operation's answer for `given` (the table's entry it was handed) into the table with
    // the session's flags: the asset it returned, or the entry itself when it returned none.
    void keep(const VideoAsset& given, std::optional<VideoAsset>&& updated) {
        if (updated) {
            std::string id = updated->id;
            table_.insert_or_assign(std::move(id), applySessionFlags(std::move(*updated), session_));
            return;
        }
        VideoAsset& entry = table_.at(given.id);
        entry = applySessionFlags(std::move(entry), session_);
    }

    // The table's entries of the ids (ascending). They stay valid while the table lives: an entry
    // is only ever assigned a new value, never removed.
    std::vector<const VideoAsset*> lookUp(const std::set<std::string>& ids) const {
        std::vector<const VideoAsset*> assets;
        for (const auto& id : ids) {
            if (auto found = table_.find(id); found != table_.end()) assets.push_back(&found->second);
        }
        return assets;
    }

    void setCurrentFile(bool hasWork, std::string_view workText, std::string_view emptyText) {
        progress_.currentFile = L10n::tr(hasWork ? workText : emptyText);
    }

    // The windows send a few events per file: they are held and reach the main executor together
    // whenever the window waits, for a file to finish or at the pause gate, and when it ends.
    template <typename Value>
    void configure(WorkerWindow<const VideoAsset*, Value>& window) {
        if (waitIfPaused_) {
            window.waitIfPaused = [this] {
                reporter_.handOver();
                waitIfPaused_();
            };
        }
        window.onStart = [this](const VideoAsset* asset) { markAssetStarted(*asset); };
        window.onFinish = [this](const VideoAsset* asset) { markAssetFinished(*asset); };
        window.beforeWait = [this] { reporter_.handOver(); };
    }

    template <typename Value>
    void runWindow(WorkerWindow<const VideoAsset*, Value>& window, const std::vector<const VideoAsset*>& assets,
                   std::int64_t workerCount) {
        Reporter::HeldEvents held(reporter_);
        window.run(assets, static_cast<int>(workerCount));
        // The files finish in an order the machine's load decides; their warnings go out in the
        // order of their ids, so that every scan of the same files says the same.
        for (auto& [id, text] : warnings_) reporter_.warning(std::move(text));
        warnings_.clear();
        held.release();
    }

    // Keeps the warning on the failed file for the end of the window.
    void warn(std::string_view format, const VideoAsset& asset, const std::exception_ptr& error) {
        if (auto text = scan_pipeline_detail::failureWarning(format, asset.displayName(), error)) {
            warnings_.insert_or_assign(asset.id, std::move(*text));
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
    // Each returns what it produced and, unless cancelled, logs one count line: the files that went
    // in, the files that came out and the files it left out.

    // The ids whose size and quick signature match another file's, and every id of a size whose
    // signature could not be read (that size bucket is hashed in full).
    std::set<std::string> quickSignatures() {
        const std::set<std::string> ids =
            withTableValues([this](const std::vector<VideoAsset>& values) { return engine_.exactHashCandidateIDs(values); });
        progress_.exactPrefilterVideos = static_cast<std::int64_t>(ids.size());
        progress_.exactPrefilteredVideos = 0;
        progress_.exactHashVideos = 0;
        progress_.exactHashedVideos = 0;
        progress_.candidateVideos = 0;
        progress_.fingerprintedVideos = 0;
        setCurrentFile(!ids.empty(), "Quick exact prefilter", "No same-size files to prefilter");
        reporter_.progress(progress_);

        const std::vector<const VideoAsset*> prefilterList = lookUp(ids);
        std::map<std::int64_t, std::vector<std::string>> sizeGroups; // size -> ids, in list order
        for (const VideoAsset* asset : prefilterList) sizeGroups[asset->metadata.fileSize].push_back(asset->id);

        std::map<std::string, std::string> signatures;
        std::set<std::int64_t> failedSizes;
        std::size_t failures = 0;
        std::size_t finished = 0;
        WorkerWindow<const VideoAsset*, std::string> window;
        configure(window);
        // The signature indexing had from the cache is the file's as the cache's check found it then;
        // only the others are asked of the scanner.
        window.operation = [this](const VideoAsset* asset) {
            if (const auto known = knownSignatures_.find(asset->id); known != knownSignatures_.end()) return known->second;
            return scanner_.quickExactSignature(*asset);
        };
        window.onOutcome = [&](WorkerWindow<const VideoAsset*, std::string>::Outcome&& outcome) {
            const VideoAsset& asset = *outcome.item;
            ++finished;
            if (outcome.succeeded()) {
                signatures[asset.id] = std::move(*outcome.value);
            } else {
                ++failures;
                failedSizes.insert(asset.metadata.fileSize);
                warn("Could not prefilter %@; falling back to full hash for its size bucket: %@", asset, outcome.error);
            }
            progress_.exactPrefilteredVideos = static_cast<std::int64_t>(finished);
            reporter_.progress(progress_);
        };
        runWindow(window, prefilterList, ScanWorkloadPolicy::hashWorkerCount(static_cast<std::int64_t>(ids.size())));

        const std::set<std::string> hashCandidates = sharedSignatureIDs(sizeGroups, signatures, failedSizes);
        logStageCounts("quick signatures", ids.size(), hashCandidates.size(), "a signature no other file of its size has",
                       "; " + std::to_string(failures) + " unreadable, their sizes hashed in full");
        return hashCandidates;
    }

    // The ids whose quick signature another file of their size shares, and every id of a size with a
    // signature that could not be read.
    static std::set<std::string> sharedSignatureIDs(const std::map<std::int64_t, std::vector<std::string>>& sizeGroups,
                                                    const std::map<std::string, std::string>& signatures,
                                                    const std::set<std::int64_t>& failedSizes) {
        std::set<std::string> shared;
        for (const auto& [size, members] : sizeGroups) {
            if (failedSizes.contains(size)) {
                shared.insert(members.begin(), members.end());
                continue;
            }
            std::map<std::string, std::vector<std::string>> bySignature;
            for (const auto& id : members) {
                const auto found = signatures.find(id);
                bySignature[found == signatures.end() ? std::string() : found->second].push_back(id);
            }
            for (const auto& [signature, alike] : bySignature) {
                if (!signature.empty() && alike.size() >= 2) shared.insert(alike.begin(), alike.end());
            }
        }
        return shared;
    }

    // Gives the ids' entries their exact hashes, each as its file finishes.
    void exactHashes(const std::set<std::string>& ids) {
        progress_.exactHashVideos = static_cast<std::int64_t>(ids.size());
        progress_.exactHashedVideos = 0;
        setCurrentFile(!ids.empty(), "Hashing exact candidates", "No exact hash candidates after quick prefilter");
        reporter_.progress(progress_);

        std::size_t hashed = 0;
        std::size_t finished = 0;
        Window window;
        configure(window);
        window.operation = [this](const VideoAsset* asset) {
            return scanner_.exactHashUpdate(*asset, session_.useFingerprintCache);
        };
        window.onOutcome = [&](Window::Outcome&& outcome) {
            const VideoAsset& asset = *outcome.item;
            ++finished;
            if (outcome.succeeded()) {
                ++hashed;
                keep(asset, std::move(*outcome.value));
            } else {
                warn("Could not hash %@: %@", asset, outcome.error);
            }
            progress_.exactHashedVideos = static_cast<std::int64_t>(finished);
            reporter_.progress(progress_);
        };
        runWindow(window, lookUp(ids), ScanWorkloadPolicy::hashWorkerCount(static_cast<std::int64_t>(ids.size())));
        logStageCounts("exact hashes", ids.size(), hashed, "could not be hashed");
    }

    // The stage's count line, e.g. "exact hashes: 4 files in, 3 out, 1 left out (could not be hashed)";
    // `note` is added at the end. A cancelled stage logs none.
    static void logStageCounts(std::string_view stage, std::size_t in, std::size_t out, std::string_view leftOutReason,
                               const std::string& note = {}) {
        if (cancellation::isCancelled()) return;
        Log::info(kLogCategory, std::string(stage) + ": " + std::to_string(in) + " files in, " + std::to_string(out) +
                                    " out, " + std::to_string(in - out) + " left out (" + std::string(leftOutReason) +
                                    ")" + note);
    }

    void reportExactCandidates(const std::vector<VideoAsset>& values) {
        const std::vector<MatchCandidate> exact = engine_.generateExactCandidates(values);
        progress_.candidatePairs = 0;
        progress_.verifiedPairs = 0;
        for (const auto& candidate : exact) {
            reported_.insert(candidate.id());
            reporter_.send(ScanEvent::CandidateFound{candidate, progress_});
        }
    }

    // --- Visual stages ---

    // What sets one visual stage apart: the scanner operation, the warning for a failed file, the two
    // progress counts it advances and the status text once it is done.
    struct VisualStage {
        std::optional<VideoAsset> (VideoScanning::*prepare)(const VideoAsset&, bool) const;
        std::string_view failureFormat;
        std::int64_t ScanProgress::*done;
        std::int64_t ScanProgress::*alsoDone;
        std::string_view doneText;
    };

    // Runs the stage's operation over the assets of the ids (files whose status says not to
    // fingerprint them fail as "skipped", without a warning), puts each prepared asset into the table
    // with the session's flags, hands it as the scanner gave it to `onPrepared` and reports the
    // progress after every file. An asset the operation left unchanged goes to `onPrepared` as the
    // table holds it.
    void runVisualStage(const std::set<std::string>& ids, const VisualStage& stage,
                        const std::function<void(const VideoAsset&)>& onPrepared = {}) {
        std::int64_t finished = 0;
        Window window;
        configure(window);
        window.operation = [this, &stage](const VideoAsset* asset) {
            if (asset->shouldSkipVisualFingerprinting()) throw VideoScannerError::skipped(asset->url, asset->libraryStatus);
            return (scanner_.*stage.prepare)(*asset, session_.useFingerprintCache);
        };
        window.onOutcome = [&](Window::Outcome&& outcome) {
            ++finished;
            if (outcome.succeeded()) {
                std::optional<VideoAsset>& prepared = *outcome.value;
                if (onPrepared) onPrepared(prepared ? *prepared : *outcome.item);
                keep(*outcome.item, std::move(prepared));
            } else if (!isSkippedVisualError(outcome.error)) {
                // A file the scan ran out of time on is no copy checked through: its group waits for
                // a person's look.
                if (VideoContentExtracting::ranOutOfTime(outcome.error)) table_.at(outcome.item->id).ranOutOfTime = true;
                warn(stage.failureFormat, *outcome.item, outcome.error);
            }
            progress_.*stage.done = finished;
            progress_.*stage.alsoDone = finished;
            reporter_.progress(progress_);
        };
        runWindow(window, lookUp(ids), ScanWorkloadPolicy::visualWorkerCount(static_cast<std::int64_t>(ids.size())));
        if (cancellation::isCancelled()) return;
        progress_.currentFile = L10n::tr(stage.doneText);
        reporter_.progress(progress_);
    }

    // The ids of the files to probe: those with a duration neighbour, less the redundant exact copies.
    std::set<std::string> screeningIDs(const std::vector<VideoAsset>& values) const {
        std::set<std::string> screening = engine_.durationCandidateIDs(values);
        for (const auto& id : engine_.exactHashRedundantIDs(values)) screening.erase(id);
        return screening;
    }

    void probeScreening(const std::set<std::string>& screening) {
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

        runVisualStage(screening,
                       {&VideoScanning::probeFingerprintUpdate, "Could not probe %@: %@", &ScanProgress::visualProbedVideos,
                        &ScanProgress::screenedVideos, "Preparing visual matches"},
                       [this](const VideoAsset& screened) { reporter_.send(ScanEvent::ProbeScreened{screened, progress_}); });
    }

    void fastFingerprints() {
        const std::set<std::string> visualCandidates = withTableValues(
            [this](const std::vector<VideoAsset>& values) { return engine_.probeCandidateIDs(values, &visualPairs_); });
        const auto m = static_cast<std::int64_t>(visualCandidates.size());
        progress_.visualCandidateVideos = m;
        progress_.visualFingerprintedVideos = 0;
        progress_.candidateVideos = m;
        progress_.fingerprintedVideos = 0;
        setCurrentFile(m > 0, "Fingerprinting visual candidates", "No visual candidates");
        reporter_.progress(progress_);

        runVisualStage(visualCandidates, {&VideoScanning::fastFingerprintUpdate, "Could not fingerprint %@: %@",
                                          &ScanProgress::visualFingerprintedVideos, &ScanProgress::fingerprintedVideos,
                                          "Comparing candidates"});
    }

    ScanCandidateResult candidatePairs() {
        std::vector<MatchCandidate> candidates = withTableValues(
            [this](const std::vector<VideoAsset>& values) { return engine_.generateCandidates(values, &visualPairs_); });
        progress_.candidatePairs = static_cast<std::int64_t>(candidates.size());
        for (const auto& candidate : candidates) {
            if (reported_.insert(candidate.id()).second) {
                reporter_.send(ScanEvent::CandidateFound{candidate, progress_});
            }
        }
        reporter_.progress(progress_);
        reporter_.send(ScanEvent::PhaseFinished{ScanPhase::findDuplicates, progress_});
        return ScanCandidateResult{std::move(table_), std::move(candidates), progress_};
    }

    const VideoScanning& scanner_;
    const MatchEngine& engine_;
    const ScanSession& session_;
    Reporter& reporter_;
    const PauseGateWait& waitIfPaused_;

    AssetTable table_;
    // Asset id -> quick exact signature, from indexing; only read once the search has begun.
    std::unordered_map<std::string, std::string> knownSignatures_;
    ScanProgress progress_;
    std::map<std::string, std::string> active_;   // asset id -> display name of every running file
    std::map<std::string, std::string> warnings_; // asset id -> the warning on it, while its window runs
    std::set<std::string> reported_;              // ids of the candidates reported so far
    VisualPairMemo visualPairs_;                  // the probe walk's visual-pair answers, for the candidate walk

};

ScanCandidateResult ScanPipeline::findDuplicates(const ScanIndexResult& index, const ScanSession& session,
                                                 const EventHandler& eventHandler,
                                                 const PauseGateWait& waitIfPaused) {
    return findDuplicates(ScanIndexResult(index), session, eventHandler, waitIfPaused);
}

ScanCandidateResult ScanPipeline::findDuplicates(ScanIndexResult&& index, const ScanSession& session,
                                                 const EventHandler& eventHandler,
                                                 const PauseGateWait& waitIfPaused) {
    Reporter reporter(mainExecutor_, eventHandler);
    CandidateSearch search(*this, session, reporter, waitIfPaused);
    return reporter.finished(search.run(std::move(index)));
}

} // namespace veradon
