#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/incoming/IncomingFileIdentity.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/matching/SampleFlaws.hpp"
#include "monitor/indexing/IncomingCandidateCache.hpp"
#include "monitor/indexing/IncomingFileChecking.hpp"
#include "monitor/indexing/IncrementalScanResult.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class FingerprintStore;
class VideoScanner;

// The one-file duplicate check: decides whether one newly arrived video duplicates files already in
// the library. Byte-exact passes come first (before and after the file's metadata is read), then
// the visual chain of probe, fast and verification fingerprints against duration-compatible library
// files. Only the new file is decoded: a library file that lacks what a stage needs is handed to
// index preparation (an enrichment request) and the check answers "pending".
//
// Cancellation is the calling thread's current stop token. Threading: its only state is the visual
// candidates (IncomingCandidateCache, thread-safe); one check at a time per pipeline is the
// agent's use, but calls on different threads do not interfere beyond the store's own locking.
// The implementation is spread over IncrementalScanPipeline.cpp (the check),
// IncrementalScanPipelineExact.cpp (the exact passes) and IncrementalScanPipelineResult.cpp (events
// and endings).
class IncrementalScanPipeline final : public IncomingFileChecking {
public:
    IncrementalScanPipeline(std::shared_ptr<VideoScanner> scanner, std::shared_ptr<FingerprintStore> fingerprintStore,
                            MatchEngine matchEngine = MatchEngine{}, bool requiresPreparedIndex = true);

    // Never throws: every outcome, errors included, is one case of the result. `allowsHeavyWork`
    // and `pendingReason` come from the resource policy; with `persistsResult` a found event is
    // stored at once (the queue processor passes false and commits the event itself).
    IncrementalScanResult checkIncomingFile(const FileURL& url, bool allowsHeavyWork,
                                            const std::optional<std::string>& pendingReason,
                                            bool persistsResult) const override;

    // The event identifier of a set of files: the same files (paths, sizes, modification times,
    // asset ids, volume and file identifiers) give the same upper-case UUID-form text in any order.
    static std::string eventID(const VideoAsset& incoming, const std::vector<VideoAsset>& matched);

    bool requiresPreparedIndex() const { return requiresPreparedIndex_; }

private:
    // Asset id -> asset; iterated in id order, so every order derived from it is reproducible.
    using AssetMap = std::map<std::string, VideoAsset>;

    IncrementalScanResult check(const FileURL& url, bool allowsHeavyWork, const std::optional<std::string>& pendingReason,
                                bool persistsResult) const;
    // `candidateCount` counts the check's candidates whose files are still the indexed ones (it looks
    // at every file: a check asks only when it answers with the count).
    IncrementalScanResult visualStage(const FileURL& url, const IncomingFileIdentity& identityBefore,
                                      const VideoAsset& loaded,
                                      std::span<IncomingCandidateCache::Candidate> visualCandidates,
                                      const std::function<std::int64_t()>& candidateCount, AssetMap& assetsByID,
                                      bool persistsResult) const;
    std::optional<VideoAsset> loadMetadata(const FileURL& url) const;

    // Exact passes (IncrementalScanPipelineExact.cpp).
    std::optional<IncrementalScanResult> saveExactDuplicateWithoutMetadataIfAvailable(const FileURL& url,
                                                                                      bool allowsHeavyWork,
                                                                                      bool persistsResult) const;
    std::optional<IncrementalScanResult> saveExactDuplicateIfAvailable(const std::string& incomingID,
                                                                       AssetMap& assetsByID, bool allowsHeavyWork,
                                                                       bool persistsResult) const;
    static std::optional<VideoMetadata> fileOnlyMetadata(const FileURL& url);
    // True when the library file's preparation failed before: it is passed over with a log line
    // instead of being requested again (a file that can never be prepared must not keep arrivals
    // waiting forever).
    bool passesOverUnpreparable(const VideoAsset& candidate) const;

    // Endings (IncrementalScanPipelineResult.cpp).
    // `flaws`: what the compared fingerprints showed against each other, by asset id (none for
    // byte-identical copies).
    IncrementalScanResult saveResult(const std::string& incomingID, const AssetMap& assetsByID,
                                     const std::vector<MatchDecision>& decisions, bool persistsResult,
                                     const SampleFlaws& flaws = {}) const;
    IncrementalScanResult uniqueOrPending(const VideoAsset& asset) const;
    VideoAsset preparedForIncomingReview(VideoAsset asset) const;

    std::shared_ptr<VideoScanner> scanner_;
    std::shared_ptr<FingerprintStore> fingerprintStore_;
    MatchEngine matchEngine_;
    bool requiresPreparedIndex_;
    std::shared_ptr<IncomingCandidateCache> candidates_;
};

} // namespace veradon
