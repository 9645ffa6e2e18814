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

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

class FingerprintStore;

// The visual candidates of a batch of arrivals. A batch's arrivals mostly share a few durations, so
// the same library rows come back for file after file: each row is read and decoded once per batch,
// and again only when the row changed since (its revision). Which rows qualify, and whether each
// file is still the indexed one, is asked of the store for every file, so the answer is the one
// FingerprintStore::candidateAssetsForIncomingMetadata gives, arrivals indexed earlier in the batch
// included. A candidate comes without its verification fingerprint, the largest of its records,
// which only the candidates that pass the earlier screens need: verification() reads it then, once
// per batch too. The batch ends with clear(); the cache holds at most kMaximumEntries rows (rows
// beyond are read for every file, as without a cache). Thread-safe.
class IncomingCandidateCache {
public:
    // Loads one candidate row (FingerprintStore::loadCandidate by default).
    using Loader = std::function<std::optional<VideoAsset>(const std::string& path)>;
    // Reads one row's verification fingerprint (FingerprintStore::candidateVerificationFingerprint
    // by default).
    using VerificationLoader = std::function<std::optional<VisualFingerprint>(const FileURL& url)>;

    static constexpr std::size_t kMaximumEntries = 512;

    explicit IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader = {},
                                    VerificationLoader verificationLoader = {});

    // The candidates of an incoming file with this metadata at `incomingPath`.
    std::vector<VideoAsset> candidates(const VideoMetadata& metadata, std::string_view incomingPath);
    // The stored verification fingerprint of a candidate returned by candidates(); nullopt when it
    // has none.
    std::optional<VisualFingerprint> verification(const VideoAsset& candidate);
    // Ends the batch: forgets every row.
    void clear();

private:
    struct Entry {
        std::string revision;
        std::optional<VideoAsset> asset; // nullopt: the row loaded as no candidate
        std::optional<std::optional<VisualFingerprint>> verification; // once read
    };

    std::shared_ptr<FingerprintStore> store_;
    Loader loader_;
    VerificationLoader verificationLoader_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_; // path -> row
};

} // namespace veradon
