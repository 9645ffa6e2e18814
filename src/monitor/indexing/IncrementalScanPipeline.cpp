#include "monitor/indexing/IncrementalScanPipeline.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/scanner/VideoFileTypes.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/scanner/VideoScannerError.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/log/Log.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {

namespace {

constexpr std::string_view kPerformance = "IncomingPerformance";

// Writes a timing line when it goes out of scope, however the scope is left.
class TimingLine {
public:
    explicit TimingLine(std::string prefix) : prefix_(std::move(prefix)), start_(ProcessInfo::uptime()) {}
    ~TimingLine() {
        Log::info(kPerformance, prefix_ + numbers::fixedDecimal((ProcessInfo::uptime() - start_) * 1000.0, 6));
    }
    TimingLine(const TimingLine&) = delete;
    TimingLine& operator=(const TimingLine&) = delete;

private:
    std::string prefix_;
    double start_;
};

// Writes what a check had the candidate cache read when it goes out of scope.
class CandidateWorkLine {
public:
    explicit CandidateWorkLine(const IncomingCandidateCache& cache) : cache_(cache), before_(cache.counts()) {}
    ~CandidateWorkLine() {
        const auto after = cache_.counts();
        const auto delta = [](std::uint64_t later, std::uint64_t earlier) {
            return numbers::decimal(static_cast<std::int64_t>(later - earlier));
        };
        Log::info(kPerformance, "Candidate work: rows_listed=" + delta(after.listed, before_.listed) +
                                    " rows_read=" + delta(after.rowsRead, before_.rowsRead) +
                                    " fingerprints_read=" + delta(after.fingerprintsRead, before_.fingerprintsRead) +
                                    " verifications_read=" + delta(after.verificationsRead, before_.verificationsRead));
    }
    CandidateWorkLine(const CandidateWorkLine&) = delete;
    CandidateWorkLine& operator=(const CandidateWorkLine&) = delete;

private:
    const IncomingCandidateCache& cache_;
    IncomingCandidateCache::Counts before_;
};

std::string milliseconds(double startUptime) {
    return numbers::fixedDecimal((ProcessInfo::uptime() - startUptime) * 1000.0, 6);
}

IncrementalScanResult failed(const FileURL& url, std::string_view english) {
    return {IncrementalScanResult::Failed{url, L10n::tr(english)}};
}

// A library candidate found too dark for visual matching is passed over; any other error counts.
bool isDarkCandidateError(const VideoScannerError& error, const VideoAsset& candidate) {
    if (error.url() != candidate.url) return false;
    if (error.errorCase() == VideoScannerError::Case::tooDark) return true;
    return error.status() == std::optional(LibraryFileStatus::tooDark);
}

// Leaves the asset of `id` as its result snapshot (no fingerprints) when the scope ends.
class SlimmedOnExit {
public:
    SlimmedOnExit(std::map<std::string, VideoAsset>& assets, std::string id) : assets_(assets), id_(std::move(id)) {}
    ~SlimmedOnExit() {
        if (const auto found = assets_.find(id_); found != assets_.end()) found->second = found->second.resultSnapshot();
    }
    SlimmedOnExit(const SlimmedOnExit&) = delete;
    SlimmedOnExit& operator=(const SlimmedOnExit&) = delete;

private:
    std::map<std::string, VideoAsset>& assets_;
    std::string id_;
};

} // namespace

IncrementalScanPipeline::IncrementalScanPipeline(std::shared_ptr<VideoScanner> scanner,
                                                 std::shared_ptr<FingerprintStore> fingerprintStore,
                                                 MatchEngine matchEngine, bool requiresPreparedIndex)
    : scanner_(std::move(scanner)),
      fingerprintStore_(std::move(fingerprintStore)),
      matchEngine_(std::move(matchEngine)),
      requiresPreparedIndex_(requiresPreparedIndex),
      candidates_(std::make_shared<IncomingCandidateCache>(fingerprintStore_)) {}

IncrementalScanResult IncrementalScanPipeline::checkIncomingFile(const FileURL& url, bool allowsHeavyWork,
                                                                 const std::optional<std::string>& pendingReason,
                                                                 bool persistsResult) const {
    const double start = ProcessInfo::uptime();
    IncrementalScanResult result;
    {
        // What the media back end kept from the new file's fast fingerprint serves this check only.
        const VideoScanning::UpcomingSamplesRelease release(*scanner_);
        const CandidateWorkLine work(*candidates_);
        try {
            result = check(url, allowsHeavyWork, pendingReason, persistsResult);
        } catch (...) {
            result = {IncrementalScanResult::Failed{url, describeError(std::current_exception())}};
        }
    }
    if (persistsResult) logAttemptCompleted(start);
    return result;
}

IncrementalScanResult IncrementalScanPipeline::check(const FileURL& url, bool allowsHeavyWork,
                                                     const std::optional<std::string>& pendingReason,
                                                     bool persistsResult) const {
    std::error_code error;
    if (!std::filesystem::exists(url.fsPath(), error)) return failed(url, "The incoming file no longer exists.");
    if (!VideoFileTypes::isVideoFile(url)) return failed(url, "The incoming file is not a supported video.");

    const auto identityBefore = IncomingFileIdentity::capture(url);
    if (auto exact = saveExactDuplicateWithoutMetadataIfAvailable(url, allowsHeavyWork, persistsResult)) {
        if (IncomingFileIdentity::capture(url) != identityBefore) throw FileError::readUnknown();
        return *exact;
    }

    const double metadataStart = ProcessInfo::uptime();
    const auto loaded = loadMetadata(url);
    if (!loaded) {
        if (auto exact = saveExactDuplicateWithoutMetadataIfAvailable(url, allowsHeavyWork, persistsResult)) return *exact;
        return failed(url, "Could not read video metadata.");
    }
    Log::info(kPerformance, "Incoming metadata ready: metadata_ms=" + milliseconds(metadataStart));

    AssetMap assetsByID{{loaded->id, *loaded}};
    const double queryStart = ProcessInfo::uptime();
    auto candidates = candidates_->candidates(loaded->metadata, url.path());
    Log::info(kPerformance, "Visual candidates loaded: candidates=" + numbers::decimal(std::int64_t(candidates.size())) +
                                " candidate_load_ms=" + milliseconds(queryStart));
    // A candidate counts only while its file is still the indexed one and lies in no cleanup
    // collection. Its file is looked at when the check uses it or answers with the count, not for
    // every earlier arrival of the length.
    using Candidates = std::span<IncomingCandidateCache::Candidate>;
    const auto anyQualifies = [](Candidates some) {
        return std::any_of(some.begin(), some.end(), [](auto& candidate) { return candidate.qualifies(); });
    };
    const auto countQualifying = [](Candidates some) {
        return static_cast<std::int64_t>(
            std::count_if(some.begin(), some.end(), [](auto& candidate) { return candidate.qualifies(); }));
    };
    if (!anyQualifies(candidates)) return uniqueOrPending(*loaded);

    // The exact check reads only the library files of the arrival's size, and no fingerprints; the
    // visual stage adds the candidates it compares.
    for (auto& candidate : candidates) {
        if (candidate.asset->metadata.fileSize == loaded->metadata.fileSize && candidate.qualifies()) {
            assetsByID[candidate.asset->id] = *candidate.asset;
        }
    }
    if (auto exact = saveExactDuplicateIfAvailable(loaded->id, assetsByID, allowsHeavyWork, persistsResult)) {
        return *exact;
    }

    const auto visualEnd = std::stable_partition(candidates.begin(), candidates.end(), [](const auto& candidate) {
        return candidate.availability != VideoAsset::ProbeFingerprintAvailability::notApplicable;
    });
    const Candidates visual(candidates.begin(), visualEnd);
    if (!anyQualifies(visual)) return uniqueOrPending(*loaded);
    if (!allowsHeavyWork) {
        return {IncrementalScanResult::PendingFullVerification{
            *loaded, countQualifying(visual), pendingReason.value_or(L10n::tr("Full verification is waiting."))}};
    }
    return visualStage(url, identityBefore, *loaded, visual, [&] { return countQualifying(candidates); }, assetsByID,
                       persistsResult);
}

IncrementalScanResult IncrementalScanPipeline::visualStage(const FileURL& url, const IncomingFileIdentity& identityBefore,
                                                           const VideoAsset& loaded,
                                                           std::span<IncomingCandidateCache::Candidate> visualCandidates,
                                                           const std::function<std::int64_t()>& candidateCount,
                                                           AssetMap& assetsByID, bool persistsResult) const {
    const TimingLine visual("Visual verification completed: verification_ms=");
    const std::string& loadedID = loaded.id;
    const auto entry = assetsByID.find(loadedID);
    // Every candidate meets the first screen with the new file as it is now, by its probe
    // fingerprint, as in a whole scan: the fast fingerprint a passing candidate has it take would
    // otherwise judge the candidates after that one more strictly than those before.
    const VideoAsset probedNewFile =
        scanner_->ensureProbeFingerprint(entry != assetsByID.end() ? entry->second : loaded, true);
    VideoAsset newFile = probedNewFile;
    assetsByID[loadedID] = newFile;
    // The summary of the new file's probe fingerprint, and which of the candidates the cache's index
    // finds it may match.
    const std::optional<FingerprintSummary> newProbe = MatchEngine::probeSummary(probedNewFile);
    const std::vector<bool> mayMatch =
        newProbe ? candidates_->mayMatch(*newProbe, visualCandidates) : std::vector<bool>(visualCandidates.size(), true);

    const auto deferred = [&](const VideoAsset& candidate, std::int32_t stages) {
        fingerprintStore_->requestIndexEnrichment(candidate, stages);
        return IncrementalScanResult{IncrementalScanResult::PendingFullVerification{
            loaded, candidateCount(), L10n::tr("Preparing the library index.")}};
    };
    const double tolerance = std::max(2.0, 0.03 * loaded.metadata.duration);

    std::vector<MatchDecision> decisions;
    SampleFlaws flaws;
    // One step on a candidate: a library file found too dark, damaged or incomplete joins no visual
    // group and is passed over. A result when the check must wait for the candidate's preparation.
    const auto onCandidate = [&](const VideoAsset& candidate, const auto& step) -> std::optional<IncrementalScanResult> {
        try {
            return step();
        } catch (const VideoScannerError& error) {
            if (!isDarkCandidateError(error, candidate)) throw;
        } catch (const VisualFingerprintError& error) {
            const bool candidateDamaged = error.errorCase() == VisualFingerprintError::Case::damaged && error.url() &&
                                          error.url()->path() == candidate.url.path();
            if (!candidateDamaged) throw;
        }
        return std::nullopt;
    };
    // Gives the new file and the candidate the fingerprint `ensure` makes (the candidate's from the
    // index), and keeps both in the check's assets.
    const auto ensureBoth = [&](VideoAsset& candidate, VideoAsset (VideoScanner::*ensure)(const VideoAsset&, bool) const) {
        newFile = (*scanner_.*ensure)(newFile, true);
        candidate = (*scanner_.*ensure)(candidate, true);
        assetsByID[candidate.id] = candidate;
        assetsByID[loadedID] = newFile;
    };
    // The fast fingerprints' screen and the verification of a candidate that passed a first screen.
    const auto compare = [&](VideoAsset& candidate) -> std::optional<IncrementalScanResult> {
        if (!candidate.hasFastFingerprint()) {
            if (passesOverUnpreparable(candidate)) return std::nullopt;
            return deferred(candidate, FingerprintStore::kEnrichFastFingerprint);
        }
        ensureBoth(candidate, &VideoScanner::ensureFastFingerprint);
        if (matchEngine_.generateCandidates({newFile, candidate}).empty()) return std::nullopt;

        if (!candidate.verificationFingerprint) candidate.verificationFingerprint = candidates_->verification(candidate);
        if (!candidate.hasVerificationFingerprint()) {
            if (passesOverUnpreparable(candidate)) return std::nullopt;
            return deferred(candidate, FingerprintStore::kEnrichVerificationFingerprint);
        }
        ensureBoth(candidate, &VideoScanner::ensureVerificationFingerprint);
        decisions.push_back(matchEngine_.decide(newFile, candidate));
        if (newFile.verificationFingerprint && candidate.verificationFingerprint) {
            flaws.record(newFile.id, *newFile.verificationFingerprint, candidate.id, *candidate.verificationFingerprint,
                         KeeperPolicy::sampledAtSameMoments(newFile, candidate));
        }
        return std::nullopt;
    };

    // The candidates with a fast fingerprint that the first screen turned away, by position.
    std::vector<std::size_t> turnedAway;
    for (std::size_t index = 0; index < visualCandidates.size(); ++index) {
        CancellationError::throwIfCancelled();
        auto& screened = visualCandidates[index];
        const VideoAsset& row = *screened.asset;
        if (screened.availability == VideoAsset::ProbeFingerprintAvailability::missing) {
            if (!screened.qualifies()) continue;
            if (passesOverUnpreparable(row)) continue;
            return deferred(row, 0);
        }
        // A prepared file whose duration is still unknown cannot be screened by duration; asking
        // for its preparation again would only repeat this answer, so it is passed over.
        if (row.metadata.duration <= 0) continue;
        if (std::fabs(row.metadata.duration - loaded.metadata.duration) > tolerance) continue;
        const auto turnAway = [&] {
            if (screened.fast) turnedAway.push_back(index);
        };
        // Most unrelated candidates are told apart by their summaries, filed ones without being
        // compared; only the others' files are looked at and their pictures read. Copies with another
        // tone pass on their hashes, as in a whole scan.
        if (newProbe && screened.probe) {
            if (!mayMatch[index] || !MatchEngine::probeScreenMayPass(*newProbe, *screened.probe)) {
                turnAway();
                continue;
            }
        }
        if (!screened.qualifies()) continue;
        auto withFingerprints = candidates_->withFingerprints(screened);
        if (!withFingerprints) continue;
        VideoAsset candidate = std::move(*withFingerprints);
        // Once compared, a candidate keeps only what the event needs: the fingerprints of a large
        // library would otherwise pile up over the check.
        const SlimmedOnExit slimmed(assetsByID, candidate.id);
        const auto waiting = onCandidate(candidate, [&]() -> std::optional<IncrementalScanResult> {
            if (candidate.probeFingerprintAvailability() == VideoAsset::ProbeFingerprintAvailability::missing) {
                if (passesOverUnpreparable(candidate)) return std::nullopt;
                return deferred(candidate, 0);
            }
            candidate = scanner_->ensureProbeFingerprint(candidate, true);
            assetsByID[candidate.id] = candidate;
            if (!matchEngine_.probeCandidateIDs({probedNewFile, candidate}).contains(loadedID)) {
                turnAway();
                return std::nullopt;
            }
            return compare(candidate);
        });
        if (waiting) return *waiting;
    }

    // A whole scan gives the new file its fast fingerprint once it passes the first screen with any
    // file, and then compares it by fast fingerprints with every file of its length that has one. So
    // once the new file has one (made now, or kept from an earlier check of it, which then screens it
    // on all its frames), the candidates with one that the first screen turned away meet it there too.
    if (newFile.hasFastFingerprint() && !turnedAway.empty()) {
        const FingerprintSummary newFast(newFile.fastFingerprint);
        for (const std::size_t index : turnedAway) {
            CancellationError::throwIfCancelled();
            auto& screened = visualCandidates[index];
            if (!MatchEngine::candidateScreenMayPass(newFast, *screened.probe) || !screened.qualifies()) continue;
            auto withFingerprints = candidates_->withFingerprints(screened);
            if (!withFingerprints || !withFingerprints->hasFastFingerprint()) continue;
            VideoAsset candidate = std::move(*withFingerprints);
            const SlimmedOnExit slimmed(assetsByID, candidate.id);
            if (const auto waiting = onCandidate(candidate, [&] { return compare(candidate); })) return *waiting;
        }
    }

    CancellationError::throwIfCancelled();
    if (IncomingFileIdentity::capture(url) != identityBefore) throw FileError::readUnknown();
    return saveResult(loadedID, assetsByID, decisions, persistsResult, flaws);
}

std::optional<VideoAsset> IncrementalScanPipeline::loadMetadata(const FileURL& url) const {
    try {
        if (auto cached = fingerprintStore_->cachedAsset(url); cached && cached->metadata.duration > 0) return cached;
    } catch (const std::exception&) {
    }
    auto loaded = scanner_->loadMetadata({url}, false);
    if (loaded.empty()) return std::nullopt;
    try {
        if (auto cached = fingerprintStore_->cachedAsset(url)) return cached;
    } catch (const std::exception&) {
    }
    return loaded.front();
}

} // namespace veradon
