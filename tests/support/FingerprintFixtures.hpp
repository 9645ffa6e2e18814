#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon::test {

// A full fingerprint of `samples` frames over a video of `duration` seconds, each frame with its
// 1024 gray bytes; `seed` makes the values of one fixture differ from another's.
inline VisualFingerprint fingerprintOf(int samples, int seed, double duration = 600) {
    VisualFingerprint fingerprint = VisualFingerprint::empty(duration);
    fingerprint.requestedSamples = samples;
    for (int f = 0; f < samples; ++f) {
        FrameHash frame;
        frame.position = (f + 0.5) / samples;
        frame.time = frame.position * duration;
        frame.hash = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(seed * 97 + f + 1);
        frame.lumaMean = 100.25f + static_cast<float>(f);
        frame.lumaVariance = 900.5f;
        std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount);
        for (std::size_t i = 0; i < gray.size(); ++i) {
            gray[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed + f)) & 0xFF);
        }
        frame.grayBytes = std::move(gray);
        fingerprint.frames.push_back(std::move(frame));
    }
    return fingerprint;
}

// A verification fingerprint of 48 samples that holds every frame of `fast` (a 24-sample one, at its
// odd sample points) and 24 frames of its own made from `seed`.
inline VisualFingerprint verificationAround(const VisualFingerprint& fast, int seed) {
    const VisualFingerprint own = fingerprintOf(static_cast<int>(fast.frames.size()), seed, fast.duration);
    VisualFingerprint verification = fingerprintOf(0, seed, fast.duration);
    verification.requestedSamples = 48;
    for (std::size_t i = 0; i < fast.frames.size(); ++i) {
        verification.frames.push_back(own.frames[i]);
        verification.frames.push_back(fast.frames[i]);
    }
    return verification;
}

} // namespace veradon::test
