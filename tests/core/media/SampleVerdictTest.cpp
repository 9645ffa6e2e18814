// A sample point of a damaged file gets one verdict whichever way its picture is reached: decoded
// for the verification fingerprint itself, answered ahead while a smaller fingerprint decoded its
// own points, or reached after a seek, and however many times the file is read.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <memory>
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
}

Verdict verdictOf(const VisualFingerprint& fingerprint) {
    Verdict verdict{fingerprint.unreadableSamples, {}};
    for (const FrameHash& frame : fingerprint.frames) verdict.frames[Extractor::positionKey(frame.position)] = frame.hash;
    return verdict;
}

TEST(SampleVerdict, ADamagedLastSampleGetsOneVerdictOnEveryPathAndEveryRun) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const auto original = dir.path() / "talk.mp4";
    const auto damaged = dir.path() / "talk-copy.mp4";
    ASSERT_TRUE(test::makeClip(original, "testsrc2=size=320x240:rate=25:duration=14",
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-crf", "18"}));
    // Every packet of the last 0.7 s, over the last sample point (0.96 of 14 s is 13.44 s).
    ASSERT_TRUE(test::makeCopyWithFlippedBytes(original, damaged, 13.3, 14.0, 17, 100000));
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
        {"decoded alone", [&] { return verdictOf(Extractor().fingerprint(url, VisualFingerprintMode::verification, std::nullopt)); }},
        {"on smaller fingerprints, decoded again", [&] { return viaSmallerOnes(0, 0); }},
        {"on smaller fingerprints, answered ahead", [&] { return viaSmallerOnes(64u << 20, 0); }},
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
    EXPECT_GT(first->unreadableSamples, 0) << "the damage reached no sample point";
}

} // namespace
} // namespace veradon
