#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The result that was on screen when a scan archive was exported.
struct ScanArchiveResult {
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    std::optional<Date> completedAt = std::nullopt;

    bool operator==(const ScanArchiveResult&) const = default;
};

// Dates as ISO 8601 text; `completedAt` left out when absent.
Json toJson(const ScanArchiveResult& result);
ScanArchiveResult scanArchiveResultFromJson(const Json& object); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::ScanArchiveResult> {
    std::size_t operator()(const veradon::ScanArchiveResult& result) const noexcept;
};
