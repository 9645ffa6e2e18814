#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/FingerprintSummaryIndex.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The visual candidates of the agent's arrivals. Arrivals mostly share a few durations, so the same
// library rows come back for file after file, and in a large arrival every earlier arrival is one of
// them. Each row is read and decoded once, and again only when it changed since (its revision); the
// cache lives as long as its pipeline, so a row read for one queue drain serves the next ones too.
// What a file's check holds of a candidate is shared with the cache and small: the row without its
// fingerprints and a summary of its probe fingerprint, which tells most unrelated videos apart
// without their pictures. The fingerprints themselves are read only for the few candidates that pass
// that screen (withFingerprints, verification), and kept within the budget (kFingerprintBudgetBytes
// unless told): beyond it, those used longest ago are let go and read again when next needed, so the
// pictures of the copies a run of arrivals keeps meeting stay decoded.
//
// Which rows qualify is asked of the store for every file, so once those whose files are no longer
// the indexed ones or lie in cleanup collections are left out (Candidate::qualifies) the answer is
// the one FingerprintStore::candidateAssetsForIncomingMetadata gives, earlier arrivals included.
// Looking at a file costs system calls, so a check asks only about the candidates it compares or
// counts. In a
// large arrival most candidates are unrelated videos of the same length: the summaries are filed in
// an index (FingerprintSummaryIndex), which names the few a probe summary may match (mayMatch), so a
// check screens and looks at those, not at every earlier arrival. A row read again is filed anew and
// its old summary taken back; a row found gone is forgotten. The cache holds at most kMaximumEntries
// rows: once full, the rows a lookup no longer lists are let go, and rows beyond the bound are read
// for every file, as without a cache, and are not in the index. Thread-safe.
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
        bool fast = false; // the stored fingerprint `probe` summarizes is a fast one
        FingerprintSummaryIndex::ID probeID = kNotFiled;  // its summary's id in the cache's index
        FingerprintStore::CandidateRow row;               // as this check's lookup read it

        // Whether it counts: its file is still the indexed one and lies in no cleanup collection.
        // The file is looked at the first time only.
        bool qualifies();

    private:
        friend class IncomingCandidateCache;
        std::shared_ptr<CleanupScanExclusions::Matcher> exclusions_; // the check's, shared by its candidates
        std::optional<bool> qualifies_;
    };

    explicit IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader = {},
                                    VerificationLoader verificationLoader = {},
                                    std::size_t fingerprintBudgetBytes = kFingerprintBudgetBytes);

    // The candidates of an incoming file with this metadata at `incomingPath`, in the store's order,
    // their files not looked at yet. They share one CleanupScanExclusions::Matcher, so they are used on
    // one thread.
    std::vector<Candidate> candidates(const VideoMetadata& metadata, std::string_view incomingPath);
    // The probe ids, ascending, of the filed candidates whose summaries MatchEngine::probeMayMatch may
    // accept against `probe` (and of some it does not); a filed candidate missing here fails it.
    std::vector<FingerprintSummaryIndex::ID> probeMayMatch(const FingerprintSummary& probe) const;
    // For each of `candidates` (of this cache), whether MatchEngine::probeMayMatch or
    // MatchEngine::probeLevelledMayPass may accept its summary against `probe`: false only for a
    // candidate filed now that the index does not name and that no levelled score may pass with the
    // probe (a copy with another tone, or steps of a fade apart, whose gray sums lie elsewhere). A candidate whose summary was taken
    // back since its lookup (its row read again) is true, to be screened itself.
    std::vector<bool> mayMatch(const FingerprintSummary& probe, std::span<const Candidate> candidates) const;
    // The candidate with its stored probe or fast fingerprint, without the verification one; nullopt
    // when its row no longer qualifies.
    std::optional<VideoAsset> withFingerprints(const Candidate& candidate);
    // The stored verification fingerprint of a candidate; nullopt when it has none.
    std::optional<VisualFingerprint> verification(const VideoAsset& candidate);
    // Forgets every row.
    void clear();

    // Bytes of fingerprints held now (for tests and figures).
    std::size_t fingerprintBytes() const;

    // What the cache did since it was made, for figures: rows the lookups listed, rows read and decoded
    // for them, and fingerprints read for withFingerprints and verification.
    struct Counts {
        std::uint64_t listed = 0;
        std::uint64_t rowsRead = 0;
        std::uint64_t fingerprintsRead = 0;
        std::uint64_t verificationsRead = 0;
    };
    Counts counts() const;

private:
    using Recency = std::list<std::string>; // paths of the entries holding pictures, last used first

    struct Entry {
        std::string revision;
        std::optional<Candidate> candidate; // nullopt: the row loaded as no candidate
        std::shared_ptr<const VisualFingerprint> fingerprint; // its probe or fast one, while held
        std::optional<std::optional<VisualFingerprint>> verification; // once read, while held
        std::optional<Recency::iterator> used; // its place in recency_ while it holds pictures
    };
    using Entries = std::unordered_map<std::string, Entry>;

    // Makes room for `bytes` more for `entry` by letting go of the pictures used longest ago; false
    // (nothing counted) when they do not fit even so.
    bool reserve(Entries::iterator entry, std::size_t bytes);
    // Marks the entry's pictures as just used.
    void touch(Entries::iterator entry);
    // Lets go of the entry's pictures.
    void release(Entry& entry);
    // Lets go of the entry's pictures and takes its summary out of the index.
    void forget(Entry& entry);
    // Forgets the entries whose paths `rows` do not list.
    void keepOnly(const std::vector<FingerprintStore::CandidateRow>& rows);

    std::shared_ptr<FingerprintStore> store_;
    Loader loader_;
    VerificationLoader verificationLoader_;
    std::size_t fingerprintBudgetBytes_;
    mutable std::mutex mutex_;
    Entries entries_; // path -> row
    // The summaries of the rows held, each under an id of its own; a row read again is filed under a
    // new one, and its old one taken back.
    FingerprintSummaryIndex probeIndex_;
    FingerprintSummaryIndex::ID lastProbeID_ = kNotFiled;
    Recency recency_;
    std::size_t fingerprintBytes_ = 0;
    Counts counts_;
};

} // namespace veradon
