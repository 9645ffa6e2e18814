// Fingerprint cost of the in-process libav extractor. Makes its clips with ffmpeg in a temporary
// folder, then prints, per clip: time per fingerprint of 5, 24 and 48 samples with 1 and 2 decoder
// threads (and the automatic choice, shown as 0), frames decoded per sample, seeks and seek retries; and the peak memory of four
// verification fingerprints at once.
//
//   media_fingerprint [seconds-per-clip]   (default 30)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "platform/base/Numbers.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// One test video: name is both the file name inside the temporary folder and the label of its
// table rows, source is the lavfi pattern to render, and options are the encoder arguments handed
// to ffmpeg.
struct Clip {
    std::string name;
    std::string source;
    std::vector<std::string> options;
};

// A memory figure of this process from /proc/self/status ("VmHWM:" peak, "VmRSS:" now), in KiB.
long statusKiB(const std::string& field) {
    // The field must carry its colon, because a line matches only when it begins with the whole
    // text. strtol then skips the padding and stops at the unit, so "VmRSS:   20480 kB" gives
    // 20480.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    // Reached when the file cannot be read or no line starts with the field. The caller's integer
    // division by 1024 turns this -1 into 0 MiB.
    return -1;
}

const char* modeName(VisualFingerprintMode mode) {
    switch (mode) {
    case VisualFingerprintMode::probe: return "probe(5)";
    case VisualFingerprintMode::fast: return "fast(24)";
    case VisualFingerprintMode::verification: return "verification(48)";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (test::ffmpegProgram().empty()) {
        std::cerr << "ffmpeg is needed to make the clips\n";
        return 1;
    }
    const test::TempDir work("veradon-media-bench");
    // A reference into work, so work has to stay alive for as long as dir is used.
    const std::filesystem::path& dir = work.path();
    const std::string length = std::to_string(seconds);

    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    // Works on a copy of h264, so the shared options stay unchanged for the 360p clip. Equal -g
    // and -keyint_min with scene-cut detection off fix the key-frame spacing: at 30 frames per
    // second, 60 frames are 2 s and 240 are 8 s. The spacing matters because decoding after a seek
    // has to begin at a key frame.
    const auto withGop = [&](const char* frames) {
        auto options = h264;
        options.insert(options.end(), {"-g", frames, "-keyint_min", frames, "-sc_threshold", "0"});
        return options;
    };
    const std::vector<Clip> clips{
        {"1080p-h264-gop2s.mp4", "testsrc2=size=1920x1080:rate=30:duration=" + length, withGop("60")},
        {"1080p-h264-gop8s.mp4", "testsrc2=size=1920x1080:rate=30:duration=" + length, withGop("240")},
        {"360p-h264.mp4", "testsrc2=size=640x360:rate=30:duration=" + length, h264},
    };
    std::cout << "making " << clips.size() << " clips of " << seconds << " s in " << dir << "\n";
    for (const auto& clip : clips) {
        if (!test::makeClip(dir / clip.name, clip.source, clip.options)) {
            std::cerr << "could not make " << clip.name << "\n";
            return 1;
        }
    }

    // Peak memory first, while the high-water mark still belongs to this measurement alone.
    {
        const long before = statusKiB("VmRSS:");
        VisualFingerprintExtractor extractor;
        const FileURL url = FileURL::fromPath(dir / clips[0].name);
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) {
            // All four threads share one extractor and capture it and url by reference, so they
            // must be joined before this block ends.
            threads.emplace_back([&] { extractor.fingerprint(url, VisualFingerprintMode::verification, std::nullopt); });
        }
        for (auto& t : threads) t.join();
        // Wall time until the slowest of the four has finished, not the time of one fingerprint.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "four verification fingerprints of " << clips[0].name << " at once: " << numbers::fixedDecimal(elapsed, 2)
                  << " s, resident before " << before / 1024 << " MiB, peak " << statusKiB("VmHWM:") / 1024 << " MiB\n";
    }

    // The column widths match the printf format below, so change the two together.
    std::cout << "\nclip                   mode               threads  s/video  frames/sample  seeks  retries  from-start\n";
    for (const auto& clip : clips) {
        const FileURL url = FileURL::fromPath(dir / clip.name);
        for (const int threads : {1, 2, 0}) {
            for (const auto mode : {VisualFingerprintMode::probe, VisualFingerprintMode::fast, VisualFingerprintMode::verification}) {
                VisualFingerprintExtractor::Options options;
                options.decoderThreads = threads;
                // A new extractor for each row lets decodeTotals be read below without a baseline.
                // The shared monitor's counter keeps growing from row to row, so its earlier value
                // is subtracted instead.
                VisualFingerprintExtractor extractor(options);
                const auto framesBefore = ScanPerformanceMonitor::shared().currentSnapshot().frameExtractionFrames;
                constexpr int kRuns = 3;
                const auto start = std::chrono::steady_clock::now();
                for (int run = 0; run < kRuns; ++run) extractor.fingerprint(url, mode, std::nullopt);
                const double perVideo = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
                const auto totals = extractor.decodeTotals();
                const auto positions = ScanPerformanceMonitor::shared().currentSnapshot().frameExtractionFrames - framesBefore;
                // Both figures cover all three runs, so kRuns cancels out: 720 frames decoded for
                // 72 sampled positions print as 10.0. With no positions counted the result is 0
                // rather than a division by zero.
                const double perSample =
                    positions > 0 ? static_cast<double>(totals.framesDecoded) / static_cast<double>(positions) : 0;
                // The counts are per run with the remainder dropped, so 7 seeks over three runs
                // print as 2, and a total of 1 or 2 prints as 0.
                std::printf("%-22s %-18s %7d  %7.3f  %13.1f  %5lld  %7lld  %10lld\n", clip.name.c_str(), modeName(mode), threads,
                            perVideo, perSample, static_cast<long long>(totals.seeks / kRuns),
                            static_cast<long long>(totals.seekRetries / kRuns), static_cast<long long>(totals.decodesFromStart / kRuns));
            }
        }
    }
    return 0;
}
