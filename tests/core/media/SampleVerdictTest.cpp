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

// What a verification fingerprint says of its file: its sample points without an intact picture,
// the frames it holds, by position key and hash, and the lengths its decoded pictures span.
struct Verdict {
    std::int64_t unreadableSamples = 0;
    std::map<std::int64_t, std::uint64_t> frames;
    std::optional<double> pictureLength;
    std::optional<double> contentLength;
    bool operator==(const Verdict&) const = default;
};

void PrintTo(const Verdict& verdict, std::ostream* out) {
    *out << verdict.unreadableSamples << " unreadable, pictures " << verdict.pictureLength.value_or(-1) << " s, content "
         << verdict.contentLength.value_or(-1) << " s, " << verdict.frames.size() << " frames";
    for (const auto& [key, hash] : verdict.frames) *out << " " << key << ":" << std::hex << hash << std::dec;
}

Verdict verdictOf(const VisualFingerprint& fingerprint) {
    Verdict verdict{fingerprint.unreadableSamples, {}, fingerprint.pictureLength, fingerprint.contentLength};
    for (const FrameHash& frame : fingerprint.frames) verdict.frames[Extractor::positionKey(frame.position)] = frame.hash;
    return verdict;
}

// An H.264 clip of the test pattern at `size`, a keyframe every second.
bool makeOriginal(const std::filesystem::path& path, const std::string& size, int seconds) {
    return test::makeClip(path, "testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(seconds),
                          {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-crf", "18"});
}

// A copy of a clip with bytes flipped at the end of `packets` video packets spread over the stretch
// from `from` to `to` s (the last `bytes` of each, at most).
struct DamagedCopy {
    const char* damage;
    double from;
    double to;
    int packets;
    int bytes;
};

// The copy made beside `original`, named after its damage.
std::filesystem::path damagedCopyOf(const std::filesystem::path& original, const DamagedCopy& copy) {
    const auto damaged = original.parent_path() / (std::string(copy.damage) + ".mp4");
    if (!test::makeCopyWithFlippedBytes(original, damaged, copy.from, copy.to, copy.packets, copy.bytes)) return {};
    return damaged;
}

// Copies of a 14-s clip (a keyframe every second) with bytes flipped: their broken sample points,
// read again by the one decoder that rechecks all of a fingerprint's points, and the lengths read
// from their decoded ends get the same verdict on every path and at every run.
TEST(SampleVerdict, DamagedSamplesGetOneVerdictOnEveryPathAndEveryRun) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const auto original = dir.path() / "talk.mp4";
    ASSERT_TRUE(makeOriginal(original, "320x240", 14));
    const struct {
        DamagedCopy copy;
        std::int64_t leastUnreadable;
    } cases[] = {
        // Every packet of the last 0.7 s, over the last sample point (0.96 of 14 s is 13.44 s).
        {{"the last sample", 13.3, 14.0, 17, 100000}, 1},
        // The last 200 bytes of three packets in two seconds: broken points in two groups of
        // pictures, each read again after the other.
        {{"points in two groups of pictures", 5.0, 7.0, 3, 200}, 2},
        // 4,000 bytes of ten packets spread over most of the clip: the pictures after a broken one
        // in its group of pictures are built on it, whether or not errors were met just before them.
        {{"pictures built on broken ones", 2.0, 12.0, 10, 4000}, 2},
    };
    for (const auto& [copy, leastUnreadable] : cases) {
        SCOPED_TRACE(copy.damage);
        const auto damaged = damagedCopyOf(original, copy);
        ASSERT_FALSE(damaged.empty());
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
        EXPECT_GE(first->unreadableSamples, leastUnreadable) << "the damage reached too few sample points";
    }
}

// Damaged copies of a picture larger than standard definition are decoded as small ones are: their
// broken points and the end of their pictures are those one decoder thread finds, which decoders
// sharing the pictures among threads charge to other pictures, as their threads happen to finish.
TEST(SampleVerdict, LargePicturesOfADamagedFileGetTheVerdictOfOneThread) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const auto original = dir.path() / "wide.mp4";
    ASSERT_TRUE(makeOriginal(original, "960x640", 5));
    const DamagedCopy copies[] = {
        {"the last sample", 4.5, 5.0, 12, 100000},
        {"points in two groups of pictures", 1.5, 3.5, 3, 200},
        {"pictures built on broken ones", 1.0, 4.0, 6, 4000},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.damage);
        const auto damaged = damagedCopyOf(original, copy);
        ASSERT_FALSE(damaged.empty());
        const FileURL url = FileURL::fromPath(damaged);
        const auto verdictWith = [&](int threads) {
            Extractor::Options options;
            options.decoderThreads = threads;
            Extractor extractor(options);
            const VisualFingerprint fast = extractor.fingerprint(url, VisualFingerprintMode::fast, std::nullopt);
            return verdictOf(extractor.fingerprint(url, VisualFingerprintMode::verification, fast));
        };
        const Verdict oneThread = verdictWith(1);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            EXPECT_EQ(verdictWith(0), oneThread);
        }
    }
}

} // namespace
} // namespace veradon
