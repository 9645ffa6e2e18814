#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/progress/ScanPhase.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// How far a scan has come: the counters of every stage (totals and counts done), the status line,
// the files in work and the current phase. A plain value; the default has every counter 0.
struct ScanProgress {
    std::int64_t discoveredVideos = 0;
    std::int64_t analyzedVideos = 0;
    std::int64_t exactPrefilterVideos = 0;
    std::int64_t exactPrefilteredVideos = 0;
    std::int64_t exactHashVideos = 0;
    std::int64_t exactHashedVideos = 0;
    std::int64_t visualProbeVideos = 0;
    std::int64_t visualProbedVideos = 0;
    std::int64_t visualCandidateVideos = 0;
    std::int64_t visualFingerprintedVideos = 0;
    std::int64_t screeningVideos = 0;
    std::int64_t screenedVideos = 0;
    std::int64_t candidateVideos = 0;
    std::int64_t fingerprintedVideos = 0;
    std::int64_t candidatePairs = 0;
    std::int64_t verifiedPairs = 0;
    std::optional<std::int64_t> verificationAssetVideos = std::nullopt;
    std::optional<std::int64_t> verificationAssetsPrepared = std::nullopt;
    std::int64_t probableGroups = 0;
    std::string currentFile{};
    std::optional<std::vector<std::string>> activeFiles = std::nullopt;
    std::optional<ScanPhase> phase = std::nullopt;

    // The status line the windows show: currentFile when set, else a localized phase text.
    std::string statusText() const;

    bool operator==(const ScanProgress&) const = default;
};

void to_json(Json& out, const ScanProgress& progress);
void from_json(const Json& in, ScanProgress& progress); // throws json::JsonError

} // namespace veradon
