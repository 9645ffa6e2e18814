// A sample point of a damaged file gets one verdict whichever way its picture is reached: decoded
// for the verification fingerprint itself, answered ahead while a smaller fingerprint decoded its
// own points, or reached after a seek, after a read that ran out of time, and however many times
// the file is read.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/media/VisualFingerprintExtractor.hpp"
#include "support/DamagedCopyClips.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Extractor = VisualFingerprintExtractor;

// What a verification fingerprint says of its file: its sample points without an intact picture
// and the frames it holds, by position key and hash.
struct Verdict {
    std::int64_t unreadableSamples = 0;
    std::map<std::int64_t, std::uint64_t> frames;
    bool operator==(const Verdict&) const = default;
};

void PrintTo(const Verdict& verdict, std::ostream* out) {
    *out << verdict.unreadableSamples << " unreadable, " << verdict.frames.size() << " frames";
    for (const auto& [key, hash] : verdict.frames) *out << " " << key << ":" << std::hex << hash << std::dec;
}

Verdict verdictOf(const VisualFingerprint& fingerprint) {
    Verdict verdict{fingerprint.unreadableSamples, {}};
    for (const FrameHash& frame : fingerprint.frames) verdict.frames[Extractor::positionKey(frame.position)] = frame.hash;
    return verdict;
}

// Copies of a 14-s clip (a keyframe every second) with bytes flipped: their broken sample points,
// read again by the one decoder that rechecks all of a fingerprint's points, get the same verdict on
// every path and at every run.
TEST(SampleVerdict, DamagedSamplesGetOneVerdictOnEveryPathAndEveryRun) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const auto original = dir.path() / "talk.mp4";
    ASSERT_TRUE(test::makeClip(original, "testsrc2=size=320x240:rate=25:duration=14",
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-crf", "18"}));
    const struct {
        const char* damage;
        double from;
        double to;
        int packets;
        int bytes;
        std::int64_t leastUnreadable;
    } copies[] = {
        // Every packet of the last 0.7 s, over the last sample point (0.96 of 14 s is 13.44 s).
        {"the last sample", 13.3, 14.0, 17, 100000, 1},
        // The last 200 bytes of three packets in two seconds: broken points in two groups of
        // pictures, each read again after the other.
        {"points in two groups of pictures", 5.0, 7.0, 3, 200, 2},
        // 4,000 bytes of ten packets spread over most of the clip: the pictures after a broken one
        // in its group of pictures are built on it, whether or not errors were met just before them.
        {"pictures built on broken ones", 2.0, 12.0, 10, 4000, 2},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.damage);
        const auto damaged = dir.path() / (std::string(copy.damage) + ".mp4");
        ASSERT_TRUE(test::makeCopyWithFlippedBytes(original, damaged, copy.from, copy.to, copy.packets, copy.bytes));
        const FileURL url = FileURL::fromPath(damaged);

        const auto viaSmallerOnes = [&](std::size_t upcomingBytes, int threads) {
            Extractor::Options options;
            options.upcomingSampleBytes = upcomingBytes;
            options.decoderThreads = threads;
            Extractor extractor(options);
            const VisualFingerprint probe = extractor.fingerprint(url, VisualFingerprintMode::probe, std::nullopt);
            const VisualFingerprint fast = extractor.fingerprint(url, VisualFingerprintMode::fast, probe);
            return verdictOf(extractor.fingerprint(url, VisualFingerprintMode::verification, fast));
        };
        const struct {
            const char* path;
            std::function<Verdict()> read;
        } paths[] = {
            {"decoded alone",
             [&] { return verdictOf(Extractor().fingerprint(url, VisualFingerprintMode::verification, std::nullopt)); }},
            {"on smaller fingerprints, decoded again", [&] { return viaSmallerOnes(0, 0); }},
            {"on smaller fingerprints, answered ahead", [&] { return viaSmallerOnes(64u << 20, 0); }},
            // Time budgets spent before the first picture, as on a machine too busy to decode in
            // time: running out of time must not change what is recorded of the samples.
            {"out of time, read again",
             [&] {
                 Extractor::Options options;
                 options.timeout = std::chrono::milliseconds(-3'600'000);
                 options.fileBudget = std::chrono::milliseconds(-3'600'000);
                 return verdictOf(Extractor(options).fingerprint(url, VisualFingerprintMode::verification, std::nullopt));
             }},
        };
        std::optional<Verdict> first;
        for (const auto& path : paths) {
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE(std::string(path.path) + ", run " + std::to_string(run));
                const Verdict verdict = path.read();
                if (!first) first = verdict;
                EXPECT_EQ(verdict, *first);
            }
        }
        EXPECT_GE(first->unreadableSamples, copy.leastUnreadable) << "the damage reached too few sample points";
    }
}

} // namespace
} // namespace veradon
