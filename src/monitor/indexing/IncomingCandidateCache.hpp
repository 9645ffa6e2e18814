#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/FingerprintSummaryIndex.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The visual candidates of a batch of arrivals. A batch's arrivals mostly share a few durations, so
// the same library rows come back for file after file, and in a large arrival every earlier arrival
// is one of them. Each row is read and decoded once per batch, and again only when it changed since
// (its revision). What a file's check holds of a candidate is shared with the cache and small: the
// row without its fingerprints and a summary of its probe fingerprint, which tells most unrelated
// videos apart without their pictures. The fingerprints themselves are read only for the few
// candidates that pass that screen (withFingerprints, verification), and kept while the batch's
// fingerprints stay within the budget (kFingerprintBudgetBytes unless told); beyond it they are read
// again each time they are needed.
//
// Which rows qualify is asked of the store for every file, so once those whose files are no longer
// the indexed ones are left out (Candidate::isStillIndexed) the answer is the one
// FingerprintStore::candidateAssetsForIncomingMetadata gives, arrivals indexed earlier in the batch
// included. Looking at a file costs a system call, so a check asks only about the candidates it
// compares or counts. In a large arrival most candidates are unrelated videos of the same length: the
// summaries are filed in an index (FingerprintSummaryIndex), which names the few a probe summary may
// match (probeMayMatch), so a check screens and looks at those, not at every earlier arrival. The
// batch ends with clear(); the cache holds at most kMaximumEntries rows (rows beyond are read for every
// file, as without a cache, and are not in the index). Thread-safe.
class IncomingCandidateCache {
public:
    // Loads one candidate row without its verification fingerprint (FingerprintStore::loadCandidate
    // by default).
    using Loader = std::function<std::optional<VideoAsset>(const std::string& path)>;
    // Reads one row's verification fingerprint (FingerprintStore::candidateVerificationFingerprint
    // by default).
    using VerificationLoader = std::function<std::optional<VisualFingerprint>(const FileURL& url)>;

    static constexpr std::size_t kMaximumEntries = 10'000;
    static constexpr std::size_t kFingerprintBudgetBytes = std::size_t{16} << 20;

    static constexpr FingerprintSummaryIndex::ID kNotFiled = 0;

    // One candidate of a file's check.
    struct Candidate {
        std::shared_ptr<const VideoAsset> asset; // the row without its fingerprints
        VideoAsset::ProbeFingerprintAvailability availability = VideoAsset::ProbeFingerprintAvailability::missing;
        std::shared_ptr<const FingerprintSummary> probe; // set when its probe fingerprint is available
        FingerprintSummaryIndex::ID probeID = kNotFiled;  // its summary's id in the batch's index
        FingerprintStore::CandidateRow row;               // as this check's lookup read it

        // Whether its file is still the indexed one; the file is looked at the first time only.
        bool isStillIndexed();

    private:
        friend class IncomingCandidateCache;
        std::optional<bool> stillIndexed_;
    };

    explicit IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader = {},
                                    VerificationLoader verificationLoader = {},
                                    std::size_t fingerprintBudgetBytes = kFingerprintBudgetBytes);

    // The candidates of an incoming file with this metadata at `incomingPath`, in the store's order,
    // their files not looked at yet.
    std::vector<Candidate> candidates(const VideoMetadata& metadata, std::string_view incomingPath);
    // The probe ids, ascending, of the filed candidates whose summaries MatchEngine::probeMayMatch may
    // accept against `probe` (and of some it does not); a filed candidate missing here fails it.
    std::vector<FingerprintSummaryIndex::ID> probeMayMatch(const FingerprintSummary& probe) const;
    // The candidate with its stored probe or fast fingerprint, without the verification one; nullopt
    // when its row no longer qualifies.
    std::optional<VideoAsset> withFingerprints(const Candidate& candidate);
    // The stored verification fingerprint of a candidate; nullopt when it has none.
    std::optional<VisualFingerprint> verification(const VideoAsset& candidate);
    // Ends the batch: forgets every row.
    void clear();

    // Bytes of fingerprints held now (for tests and figures).
    std::size_t fingerprintBytes() const;

private:
    struct Entry {
        std::string revision;
        std::optional<Candidate> candidate; // nullopt: the row loaded as no candidate
        std::shared_ptr<const VisualFingerprint> fingerprint; // its probe or fast one, while held
        std::optional<std::optional<VisualFingerprint>> verification; // once read, while held
    };

    // Counts `bytes` against the budget; false (nothing counted) when they do not fit.
    bool reserve(std::size_t bytes);
    void forget(const Entry& entry);

    std::shared_ptr<FingerprintStore> store_;
    Loader loader_;
    VerificationLoader verificationLoader_;
    std::size_t fingerprintBudgetBytes_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_; // path -> row
    // The summaries of the rows held, each under an id of its own; a row read again is filed under a
    // new one (the old stays behind, named by no candidate, until the batch ends).
    FingerprintSummaryIndex probeIndex_;
    FingerprintSummaryIndex::ID lastProbeID_ = kNotFiled;
    std::size_t fingerprintBytes_ = 0;
};

} // namespace veradon
