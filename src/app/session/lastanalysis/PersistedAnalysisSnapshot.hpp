#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// The last completed analysis as it is kept between launches: every file of the result, every
// match decision, the progress shown at its end, when it was saved, the application's version and
// the files the user made keepers by hand. The groups are not kept; they are rebuilt on reading.
//
// The file holds one compact JSON object with the keys "assets", "decisions", "progress",
// "completedAt", "appVersion" and "manualKeeperAssetIDs" (written in that order, always all of
// them), then "unconfirmedArchiveMatches" only when the result is a loaded archive's with matches no
// scan here has confirmed. Every date, the nested ones too, is ISO 8601 text in UTC with whole
// seconds. On reading, the first five keys are required, "manualKeeperAssetIDs" may be missing or
// null (no manual keepers), "unconfirmedArchiveMatches" missing or null (none; else a count of zero
// or more), and unknown keys are ignored, so a file without the last key, or a reader that does not
// know it, still reads the rest.
//
// The assets can hold fingerprints (up to about 100 KB each), so neither direction ever holds the
// document's JSON as a whole: assets and decisions are encoded and decoded one at a time, and a value
// larger than its kind can hold (a text over 1 MiB, one item over 65,536 values or 8 MiB of text)
// refuses the file (JsonStreamReader).
struct PersistedAnalysisSnapshot {
    static constexpr std::string_view kFileName = "last-analysis.json";

    // Shared with the model's result when saving, so that taking a snapshot copies nothing.
    std::shared_ptr<const std::vector<VideoAsset>> assets = std::make_shared<const std::vector<VideoAsset>>();
    std::shared_ptr<const std::vector<MatchDecision>> decisions = std::make_shared<const std::vector<MatchDecision>>();
    ScanProgress progress;
    Date completedAt;
    std::string appVersion;
    std::set<std::string> manualKeeperAssetIDs;
    // The loaded archive's same-video and for-review matches that were left out of the result
    // (ScanViewModel::unconfirmedArchiveMatches); 0 for a scan's result.
    std::int64_t unconfirmedArchiveMatches = 0;

    // Hands the document to `sink` in consecutive pieces of text. Throws json::JsonError for a value
    // that cannot be encoded (a non-finite number), and whatever the sink throws.
    void writeJSON(const std::function<void(std::string_view)>& sink) const;

    // Parses and decodes a document from `in` as it is read. Throws json::JsonError when the text is
    // not such a document (malformed or truncated text, a missing required key, a value of the wrong
    // type, a date in another form); what reading the stream throws (an I/O error, a cancellation)
    // and std::bad_alloc pass through unchanged.
    static PersistedAnalysisSnapshot readJSON(std::streambuf& in);
};

} // namespace veradon
