#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/fingerprint/FrameHash.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The frames sampled from one video at fixed fractions of its duration.
struct VisualFingerprint {
    static constexpr std::int64_t kCurrentAlgorithmVersion = 6;

    // Absent when stored without a version: such a fingerprint is never current.
    std::optional<std::int64_t> algorithmVersion = kCurrentAlgorithmVersion;
    std::int64_t requestedSamples = 0; // 5, 24 or 48; 0 for an empty fingerprint
    double duration = 0;               // seconds
    std::vector<FrameHash> frames;     // in the extractor's order

    // The version-6 fingerprint with no frames that stands for "none".
    static VisualFingerprint empty(double duration);

    std::vector<FrameHash> usefulFrames() const;
    bool isEmpty() const { return frames.empty(); }
    bool isCurrentAlgorithm() const { return algorithmVersion == kCurrentAlgorithmVersion; }
    // At least one useful frame, and every useful frame has its 1024 gray bytes.
    bool hasGrayBytes() const;

    bool operator==(const VisualFingerprint&) const = default;
};

void to_json(Json& out, const VisualFingerprint& fingerprint);
void from_json(const Json& in, VisualFingerprint& fingerprint); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::VisualFingerprint> {
    std::size_t operator()(const veradon::VisualFingerprint& f) const noexcept;
};
