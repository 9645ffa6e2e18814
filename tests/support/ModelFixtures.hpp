/*
 * Builds model values with fixed contents for tests, so that a test states only the position, id,
 * size, path or frames it cares about.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/video/VideoAsset.hpp"

namespace veradon::test {

// A frame that counts as informative, with or without its 1024 gray bytes.
inline FrameHash informativeFrame(double position, bool withGrayBytes = true) {
    // The second value follows from the first, so frames at different positions differ in both:
    // position 0.5 gives 5. The remaining values are the same in every frame.
    FrameHash frame{position, position * 10, 0xFEDCBA9876543210ULL, 120.5f, 300.25f, std::nullopt};
    if (withGrayBytes) frame.grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 7);
    return frame;
}

inline VisualFingerprint fingerprint(std::int64_t samples, std::vector<FrameHash> frames) {
    VisualFingerprint f;
    // Stored as given and not checked against the number of frames, so the two may differ.
    f.requestedSamples = samples;
    f.duration = 12.5;
    f.frames = std::move(frames);
    return f;
}

inline VideoAsset asset(std::string id, std::int64_t fileSize, std::string path = "/videos/a.mov") {
    VideoAsset a;
    a.id = std::move(id);
    a.url = FileURL(std::move(path));
    a.metadata.duration = 12.5;
    a.metadata.width = 1920;
    a.metadata.height = 1080;
    a.metadata.codec = "h264";
    a.metadata.frameRate = 29.97;
    a.metadata.fileSize = fileSize;
    a.fastFingerprint = VisualFingerprint::empty(12.5);
    return a;
}

} // namespace veradon::test
