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
// which only the few candidates that pass the earlier screens need (the pipeline reads it then, see
// FingerprintStore::candidateVerificationFingerprint). The batch ends with clear(); the cache never
// holds more than kMaximumEntries rows. Thread-safe.
class IncomingCandidateCache {
public:
    // Loads one candidate row (FingerprintStore::loadCandidate by default).
    using Loader = std::function<std::optional<VideoAsset>(const std::string& path)>;

    static constexpr std::size_t kMaximumEntries = 1'024;

    explicit IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader = {});

    // The candidates of an incoming file with this metadata at `incomingPath`.
    std::vector<VideoAsset> candidates(const VideoMetadata& metadata, std::string_view incomingPath);
    // Ends the batch: forgets every row.
    void clear();

private:
    struct Entry {
        std::string revision;
        std::optional<VideoAsset> asset; // nullopt: the row loaded as no candidate
    };

    std::shared_ptr<FingerprintStore> store_;
    Loader loader_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_; // path -> row
};

} // namespace veradon
