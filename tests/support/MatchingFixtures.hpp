#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/video/VideoAsset.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon::test {

// A plain asset: id, duration, path (default "/videos/<id>.mov") and file size.
inline VideoAsset makeAsset(const std::string& id, double duration, const std::string& path = {},
                            std::int64_t fileSize = 1000) {
    VideoAsset asset;
    asset.id = id;
    asset.url = FileURL(path.empty() ? "/videos/" + id + ".mov" : path);
    asset.metadata.duration = duration;
    asset.metadata.fileSize = fileSize;
    asset.metadata.frameRate = 25;
    asset.fastFingerprint = VisualFingerprint::empty(duration);
    return asset;
}

// An informative frame compared by its hash (no gray picture).
inline FrameHash hashFrame(double position, std::uint64_t hash, float lumaVariance = 100) {
    FrameHash frame;
    frame.position = position;
    frame.hash = hash;
    frame.lumaMean = 128;
    frame.lumaVariance = lumaVariance;
    return frame;
}

// An informative frame whose 32×32 gray picture holds `fill` in every byte. Two such frames have
// the similarity 1 − |a − b| / 256.
inline FrameHash grayFrame(double position, std::uint8_t fill, float lumaVariance = 100) {
    FrameHash frame = hashFrame(position, fill, lumaVariance);
    frame.grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, fill);
    return frame;
}

inline VisualFingerprint fingerprintOf(std::vector<FrameHash> frames, std::int64_t requestedSamples,
                                       double duration = 60) {
    VisualFingerprint fingerprint;
    fingerprint.requestedSamples = requestedSamples;
    fingerprint.duration = duration;
    fingerprint.frames = std::move(frames);
    return fingerprint;
}

// `samples` gray frames at positions i / samples, every picture filled with `fill`.
inline VisualFingerprint uniformFingerprint(std::int64_t samples, std::uint8_t fill, double duration = 60) {
    std::vector<FrameHash> frames;
    for (std::int64_t i = 0; i < samples; ++i)
        frames.push_back(grayFrame(static_cast<double>(i) / static_cast<double>(samples), fill));
    return fingerprintOf(std::move(frames), samples, duration);
}

} // namespace veradon::test
