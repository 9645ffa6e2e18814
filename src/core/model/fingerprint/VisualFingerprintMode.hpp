#pragma once

#include <cstdint>

namespace veradon {

// The size of fingerprint asked of a media back end; an argument only, never stored.
enum class VisualFingerprintMode { probe, fast, verification };

// 5, 24 or 48 frames.
constexpr std::int64_t sampleCount(VisualFingerprintMode mode) {
    constexpr std::int64_t kCounts[] = {5, 24, 48};
    return kCounts[static_cast<int>(mode)];
}

} // namespace veradon
