#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/matching/FingerprintSummary.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// What the probe screen learned about the visual-pair test while it walked the duration window:
// which assets it saw with the fast fingerprint the candidate walk compares, and which of their
// pairs passed. The candidate walk then takes those answers instead of scoring each pair again. An
// asset whose fingerprint or metadata changed in between (fingerprinted between the walks) is
// unknown, and its pairs are scored as before.
//
// Only pairs that the duration window offers are answered: whether a pair is offered depends on
// the two assets' metadata alone, so a pair of two recorded, unchanged assets was tested. Not
// thread-safe; filled by one walk, read by the next.
class VisualPairMemo {
public:
    using Number = std::uint32_t;

    // The asset takes part in the walk with its fast fingerprint; the number names it in pairs.
    Number recordAsset(const VideoAsset& asset);
    // The pair of recorded assets passed the visual-pair test.
    void recordMatch(Number earlier, Number later);
    // The summary the walk made of the recorded asset's fast fingerprint, for a later walk to reuse.
    void recordSummary(Number number, std::shared_ptr<const FingerprintSummary> summary);

    // The asset's number when it was recorded with the fingerprint and metadata it has now.
    std::optional<Number> numberOf(const VideoAsset& asset) const;
    // Whether the pair of recorded assets passed.
    bool matched(Number earlier, Number later) const { return matches_.contains(key(earlier, later)); }
    // The later assets the recorded asset passed with, in the order they were recorded.
    const std::vector<Number>& laterMatches(Number earlier) const;
    // The summary recorded for the asset, if any.
    std::shared_ptr<const FingerprintSummary> summaryOf(Number number) const;
    // How many assets were recorded: numbers run from 0 to one below it.
    Number count() const { return next_; }

private:
    // The fingerprint is kept as recorded, its frames' pictures shared with the asset's, so that
    // the check compares it without hashing either side.
    struct Seen {
        Number number = 0;
        VideoMetadata metadata;
        VisualFingerprint fingerprint;
    };

    static std::uint64_t key(Number earlier, Number later) { return (std::uint64_t{earlier} << 32) | later; }

    std::unordered_map<std::string, Seen> assets_;
    std::unordered_set<std::uint64_t> matches_;
    std::vector<std::vector<Number>> laterMatches_;                      // by earlier number
    std::vector<std::shared_ptr<const FingerprintSummary>> summaries_; // by number
    Number next_ = 0;
};

} // namespace veradon
