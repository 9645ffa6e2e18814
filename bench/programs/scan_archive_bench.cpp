// Scan archive export and import: a cache of N files (default 10,000) whose rows carry a fast
// fingerprint of 24 frames and a verification fingerprint of 48 frames, each frame with its 1024
// gray bytes. Each phase runs in its own process so that its peak resident memory (getrusage
// ru_maxrss, the kernel's VmHWM) is its own:
//   prepare   files and cache rows
//   export    exportScanArchive streaming the rows into the atomic file write, one entry at a time
//   import    one pass for the document and the entry count, then importScanArchive storing the
//             entries as the second pass parses them, into a new store through a relinked root
// Works in a fresh temporary folder (made in the folder given, if any) and removes it.
//   scan_archive_bench [count] [folder]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "BenchPhases.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using Clock = std::chrono::steady_clock;

namespace {

// The process's peak resident memory: ru_maxrss (kilobytes on Linux), which the kernel keeps as
// VmHWM in /proc/self/status.
VisualFingerprint fingerprintOf(int samples, int seed) {
    VisualFingerprint fingerprint = VisualFingerprint::empty(600);
    fingerprint.requestedSamples = samples;
    for (int f = 0; f < samples; ++f) {
        FrameHash frame;
        frame.position = (f + 0.5) / samples;
        frame.time = frame.position * 600;
        frame.hash = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(seed * 97 + f + 1);
        frame.lumaMean = 100.25f + static_cast<float>(f);
        frame.lumaVariance = 900.5f;
        std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount);
        for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed + f)) & 0xFF);
        frame.grayBytes = std::move(gray);
        fingerprint.frames.push_back(std::move(frame));
    }
    return fingerprint;
}

std::filesystem::path libraryOf(const std::filesystem::path& folder) { return folder / "library"; }
std::filesystem::path archiveOf(const std::filesystem::path& folder) { return folder / "bench.veradon-scan.json"; }

void prepare(const std::filesystem::path& folder, int count) {
    const auto start = Clock::now();
    FingerprintStore store(FingerprintStore::databasePath(folder / "source"));
    for (int i = 0; i < count; ++i) {
        const auto path = libraryOf(folder) / ("d" + std::to_string(i % 100)) / ("video-" + std::to_string(i) + ".mov");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "bytes of video " << i;
        const FileStatus status = FileStatus::read(path);
        VideoAsset asset;
        asset.id = "asset-" + std::to_string(i);
        asset.url = FileURL(path.string());
        asset.metadata.duration = 600;
        asset.metadata.width = 1920;
        asset.metadata.height = 1080;
        asset.metadata.codec = "h264";
        asset.metadata.frameRate = 29.97;
        asset.metadata.bitrate = 8e6;
        asset.metadata.fileSize = status.size;
        asset.metadata.contentModificationDate = status.modificationDate();
        asset.exactHash = std::string(64, 'e');
        asset.fastFingerprint = fingerprintOf(24, i);
        asset.verificationFingerprint = fingerprintOf(48, i);
        store.save(asset, std::nullopt);
    }
    std::printf("prepare: %d cache rows (24 + 48 frames each) in %.2f s, peak %.0f MiB\n", count, secondsSince(start), bench::peakMiB());
}

void exportPhase(const std::filesystem::path& folder) {
    FingerprintStore store(FingerprintStore::databasePath(folder / "source"));
    LibraryRoot root;
    root.id = "LIB";
    root.bookmarkData = {'{', '}'};
    root.displayName = "library";
    root.path = libraryOf(folder).string();
    store.upsertLibraryRoot(root);
    const double before = bench::peakMiB();
    const auto start = Clock::now();
    std::int64_t entries = 0;
    store.exportScanArchive({}, {}, {}, "bench", [&](const ScanArchive& archive, const ScanArchiveEntrySource& source) {
        const ScanArchiveEntrySource counted = [&](const ScanArchiveEntrySink& sink) {
            source({[&](ScanArchiveEntry&& entry) {
                        ++entries;
                        sink.entry(std::move(entry));
                    },
                    {}});
        };
        ScanArchiveFile::write(archive, counted, archiveOf(folder));
    });
    std::printf("export: %lld entries streamed into %.1f MB in %.2f s; peak %.0f MiB (%.0f MiB before)\n",
                static_cast<long long>(entries), static_cast<double>(std::filesystem::file_size(archiveOf(folder))) / 1e6,
                secondsSince(start), bench::peakMiB(), before);
}

void importPhase(const std::filesystem::path& folder) {
    FingerprintStore target(FingerprintStore::databasePath(folder / "target"));
    const double before = bench::peakMiB();
    auto start = Clock::now();
    const ScanArchiveFile::Head head = ScanArchiveFile::readHead(archiveOf(folder));
    const double headSeconds = secondsSince(start);
    const double afterHead = bench::peakMiB();
    start = Clock::now();
    const auto summary = target.importScanArchive(head.archive, head.entryCount, ScanArchiveFile::entries(archiveOf(folder)),
                                                  {{"LIB", FileURL(libraryOf(folder).string(), true)}});
    std::printf("import: first pass (document, %lld entries) in %.2f s, peak %.0f MiB; %lld entries imported in %.2f s; "
                "peak %.0f MiB (%.0f MiB before)\n",
                static_cast<long long>(head.entryCount), headSeconds, afterHead,
                static_cast<long long>(summary.importedEntries), secondsSince(start), bench::peakMiB(), before);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--phase") {
        const std::string phase = argv[2];
        const std::filesystem::path folder = argv[3];
        try {
            if (phase == "prepare") prepare(folder, std::atoi(argv[4]));
            else if (phase == "export") exportPhase(folder);
            else if (phase == "import") importPhase(folder);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s failed: %s\n", phase.c_str(), error.what());
            return 1;
        }
        std::fflush(stdout);
        return 0;
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (argc > 2) test::setSandboxRoot(argv[2]);
    const test::TempDir folder("scan-archive-bench");
    int failures = 0;
    for (const char* phase : {"prepare", "export", "import"}) failures += bench::runPhase(phase, {folder.path().string(), std::to_string(count)}) != 0;
    return failures == 0 ? 0 : 1;
}
