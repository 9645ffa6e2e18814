#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/matching/MatchCandidate.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Asset id -> asset, iterated in ascending id order so that every list made from it is the same
// from run to run.
using AssetTable = std::map<std::string, VideoAsset>;

// What library indexing hands to the candidate search.
struct ScanIndexResult {
    AssetTable assetsByID;
    ScanProgress progress;
    // Folders and files the walk left out because their names are not valid UTF-8.
    std::int64_t invalidNameItems = 0;
    // Asset id -> the quick exact signature the cache held for the file when it checked it; the
    // quick prefilter takes these instead of asking the scanner.
    std::unordered_map<std::string, std::string> quickSignatures{};
};

// What the candidate search hands to verification.
struct ScanCandidateResult {
    AssetTable assetsByID;
    std::vector<MatchCandidate> candidates;
    ScanProgress progress;
};

// The output of a scan: every asset as a frame-free snapshot, every decision in decision order, the
// duplicate groups and the final progress, and what the scan left out that the user should hear of.
struct ScanResult {
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    std::vector<MatchGroup> groups;
    ScanProgress progress;
    // Folders and files left out because their names are not valid UTF-8 (ScanIndexResult).
    std::int64_t invalidNameItems = 0;
};

} // namespace veradon
