// Cost of the video scanner's discovery and metadata loading. Everything happens in a temporary
// folder (HOME and XDG_* point there too):
//  - metadata loading over N small clips (copies of a few clips made with ffmpeg): a cold load into
//    an empty cache and a warm load of the unchanged files, in files per second, with the parts a
//    warm file costs measured one by one;
//  - discovery over a generated tree of about E entries: entries per second and realpath(3) calls
//    per file.
//
//   scanner-bench [clips] [entries]   (defaults 1000 and 100000)

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/model/video/BundleContext.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/tags/FinderMetadataReader.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/FakeVideoContentExtractor.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace {
// Atomic because realpath may be called from several scan workers at once. It is never reset; the
// benchmarks take the difference between two readings.
std::atomic<long> realpathCalls{0};
} // namespace

// Counts every realpath(3) call of the process (ours, libstdc++'s canonical()) and forwards it.
extern "C" char* realpath(const char* path, char* resolved) noexcept {
    using Real = char* (*)(const char*, char*);
    // RTLD_NEXT finds the next definition after this one, the C library's; calling realpath by
    // name here would recurse without end. The static makes the lookup happen once, also when
    // several threads arrive together.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "realpath"));
    // Counted before forwarding, so calls that fail are included.
    ++realpathCalls;
    return real(path, resolved);
}

using namespace veradon;

namespace {

// The work returns nothing, so its results leave through captured variables, as loaded and found
// do below.
double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Needs at least one clip, since the figures are divided by the number of files. The order of the
// steps matters: the first load fills the store, and the warm runs and the single parts after it
// depend on that content.
void metadataBenchmark(const std::filesystem::path& dir, int clipCount) {
    const std::filesystem::path library = dir / "clips";
    std::filesystem::create_directories(library);
    struct Source {
        std::string name;
        std::string lavfi;
        std::vector<std::string> options;
    };
    const std::vector<Source> sources{
        {"a.mp4", "testsrc2=size=320x240:rate=25:duration=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"b.mkv", "testsrc2=size=256x144:rate=30:duration=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"c.avi", "testsrc2=size=176x144:rate=25:duration=2", {"-c:v", "mpeg4"}},
        {"d.webm", "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libvpx", "-b:v", "200k"}},
    };
    for (const auto& source : sources) {
        // The copy loop below picks its sources by index, so all of them must exist; one that
        // cannot be made ends the program with status 1.
        if (!test::makeClip(dir / source.name, source.lavfi, source.options)) {
            std::cerr << "could not make " << source.name << "\n";
            std::exit(1);
        }
    }
    std::vector<FileURL> urls;
    for (int i = 0; i < clipCount; ++i) {
        const auto& source = sources[static_cast<std::size_t>(i) % sources.size()].name;
        // The sources take turns and each copy keeps its extension: clip 5 comes from b.mkv and
        // becomes clip10005.mkv. Starting at 10000 keeps the names equally long for up to 90,000
        // clips. Clips whose numbers differ by a multiple of four have identical bytes.
        const auto target = library / ("clip" + std::to_string(10000 + i) + std::filesystem::path(source).extension().string());
        std::filesystem::copy_file(dir / source, target);
        urls.push_back(FileURL::fromPath(target));
    }

    auto store = std::make_shared<FingerprintStore>(FingerprintStore::databasePath(dir / "db"));
    // The real back end, counting the files it opens.
    auto extractor = test::FakeVideoContentExtractor::forwardingTo(std::make_shared<VisualFingerprintExtractor>());
    VideoScanner scanner(store, extractor);
    // For the printed line only; the number is not passed to the scanner.
    const auto workers = ScanWorkloadPolicy::metadataWorkerCount(static_cast<std::int64_t>(urls.size()));

    // The monitor is shared by the whole process, so it is reset just before the load and read
    // right after it, which keeps other work out of the counters.
    ScanPerformanceMonitor::shared().reset();
    std::size_t loaded = 0;
    // Cold describes the store, which has no entries yet. The clips were written moments ago, so
    // the system's page cache may well hold them.
    const double cold = secondsOf([&] { loaded = scanner.loadMetadata(urls, true).size(); });
    const auto coldCounters = ScanPerformanceMonitor::shared().currentSnapshot();
    std::printf("metadata, cold: %zu files, %zu assets, %zu opens, %lld workers: %.3f s, %.0f files/s "
                "(database writes %.3f s in %lld batches)\n",
                urls.size(), loaded, extractor->callCount(), static_cast<long long>(workers), cold,
                static_cast<double>(urls.size()) / cold, coldCounters.databaseWriteSeconds,
                static_cast<long long>(coldCounters.databaseWriteBatches));

    for (int run = 1; run <= 2; ++run) {
        // The opens and the monitor's counters start at zero in each warm run, so neither the cold
        // load nor the previous run shows up. A run with 0 opens got every file's metadata without
        // the extractor.
        extractor->clearCalls();
        ScanPerformanceMonitor::shared().reset();
        // With 1,000 files, a counter that has grown by 2,000 since this reading prints as 2.0
        // calls per file.
        const long realpathBefore = realpathCalls;
        const double warm = secondsOf([&] { loaded = scanner.loadMetadata(urls, true).size(); });
        std::printf("metadata, warm run %d: %zu files, %zu assets, %zu opens, %lld cache hits: %.3f s, %.0f files/s, "
                    "%.1f realpath calls per file\n",
                    run, urls.size(), loaded, extractor->callCount(),
                    static_cast<long long>(ScanPerformanceMonitor::shared().currentSnapshot().metadataCacheHits), warm,
                    static_cast<double>(urls.size()) / warm,
                    static_cast<double>(realpathCalls - realpathBefore) / static_cast<double>(urls.size()));
    }

    // What one warm file costs, part by part (each over every file, one thread).
    const auto perFile = [&](const char* label, const std::function<void(const FileURL&)>& part) {
        // A loop that takes 0.05 s over 1,000 files prints as 50.0 us/file. The parts run one
        // after another on this thread, so their sum need not match the wall time of a load that
        // is spread over workers.
        const double seconds = secondsOf([&] {
            for (const auto& url : urls) part(url);
        });
        std::printf("  %-44s %8.1f us/file\n", label, seconds * 1e6 / static_cast<double>(urls.size()));
    };
    // For functions that take the whole list in one call. The time is still divided by the number
    // of files, so these rows compare directly with the others.
    const auto perList = [&](const char* label, const std::function<void()>& part) {
        std::printf("  %-44s %8.1f us/file\n", label, secondsOf(part) * 1e6 / static_cast<double>(urls.size()));
    };
    perList("de-duplication by path", [&] { (void)VideoScanner::deduplicatedURLsByPath(urls); });
    perList("collection-folder filter (eligibleURLs)", [&] { (void)CleanupScanExclusions::eligibleURLs(urls); });
    perFile("stat (FileStatus::read)", [](const FileURL& url) { (void)FileStatus::read(url.fsPath()); });
    // The loads above have already filled this store, so this is the price of looking up files it
    // has seen, not of misses.
    perFile("cache lookup (cachedMetadataEntry)", [&](const FileURL& url) { (void)store->cachedMetadataEntry(url); });
    perFile("enrichment: tags (getxattr)", [](const FileURL& url) { (void)FinderMetadataReader::tags(url); });
    perFile("enrichment: bundle context", [](const FileURL& url) { (void)BundleContext::context(url); });
    perFile("enrichment: identity snapshot (3 x 16 KiB read)",
            [](const FileURL& url) { (void)FileIdentitySnapshot::capture(url); });
}

// A tree of about `entries` items: folders of 100 entries (videos, other files, hidden files, a few
// links and sub-folders), with a trash folder, a marked folder and a bundle in it.
std::size_t makeTree(const std::filesystem::path& root, int entries) {
    std::size_t made = 0;
    std::size_t videos = 0;
    // At least one folder is made even for fewer than 100 entries, because the link below needs
    // group0/folder0. For 100,000 entries there are 1,000 folders, and for 250 there are 2.
    const int folders = std::max(1, entries / 100);
    for (int f = 0; f < folders; ++f) {
        // Fifty folders share a group, so 1,000 folders spread over group0 to group19.
        const auto folder = root / ("group" + std::to_string(f / 50)) / ("folder" + std::to_string(f));
        std::filesystem::create_directories(folder);
        made += 1;
        for (int i = 0; i < 99; ++i) {
            std::string name;
            // Over 99 files the remainders 0 to 8 come up ten times each and 9 comes up nine
            // times. That makes 60 .mp4 and 10 .MOV files counted as videos in each folder, or
            // 70,000 in 1,000 folders; the 10 hidden clips are left out of the count.
            switch (i % 10) {
            case 0: case 1: case 2: case 3: case 4: case 5: name = "clip" + std::to_string(i) + ".mp4"; ++videos; break;
            case 6: name = "Clip" + std::to_string(i) + ".MOV"; ++videos; break;
            case 7: name = "notes" + std::to_string(i) + ".txt"; break;
            case 8: name = ".hidden" + std::to_string(i) + ".mp4"; break;
            case 9: name = "photo" + std::to_string(i) + ".jpg"; break;
            }
            // One byte is enough here, as the discovery benchmark has no extractor to read the
            // contents.
            std::ofstream(folder / name).put('x');
            made += 1;
        }
    }
    std::filesystem::create_directories(root / ".Trash-1000/files");
    std::ofstream(root / ".Trash-1000/files/old.mp4").put('x');
    std::filesystem::create_directories(root / "Marked");
    std::ofstream(root / "Marked/.veradon-cleanup.json") << "{}";
    std::ofstream(root / "Marked/moved.mp4").put('x');
    std::filesystem::create_directories(root / "Lib.photoslibrary/originals");
    std::ofstream(root / "Lib.photoslibrary/originals/p.mov").put('x');
    // The target is itself an ordinary clip of the tree, so a scan that followed the link would
    // meet the same file twice.
    std::filesystem::create_symlink(root / "group0/folder0/clip0.mp4", root / "link.mp4");
    std::printf("discovery tree: %zu entries, %zu regular videos outside excluded places\n", made + 9, videos);
    // The 9 are three items each for the trash, the marked folder and the bundle. Their videos are
    // not part of the count of regular ones.
    return made + 9;
}

void discoveryBenchmark(const std::filesystem::path& dir, int entries) {
    const auto root = dir / "tree";
    const std::size_t made = makeTree(root, entries);
    // Built without a store or an extractor, so nothing but discovery may be asked of this
    // scanner.
    VideoScanner scanner(nullptr, nullptr);
    for (const bool hidden : {false, true}) {
        for (int run = 0; run < 2; ++run) {
            const long before = realpathCalls;
            std::size_t found = 0;
            const double seconds = secondsOf([&] {
                found = scanner.discoverVideos({FileURL::fromPath(root, true)}, hidden, false).urls.size();
            });
            // The divisor is at least 1, so a run that finds no video still prints a finite number
            // of calls per video.
            std::printf("discovery (hidden %s, run %d): %zu videos in %.3f s, %.0f entries/s, "
                        "%ld realpath calls (%.4f per video)\n",
                        hidden ? "on" : "off", run + 1, found, seconds, static_cast<double>(made) / seconds,
                        realpathCalls - before,
                        static_cast<double>(realpathCalls - before) / static_cast<double>(std::max<std::size_t>(found, 1)));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // A count of 0 skips its benchmark, and atoi also gives 0 for text that is no number. With "0"
    // as the first argument, for instance, just the discovery over 100,000 entries runs.
    const int clipCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
    // Declared first so that it outlives both benchmarks; dir is a reference into it.
    const test::TempDir work("veradon-scanner-bench");
    const std::filesystem::path& dir = work.path();
    // Never read or write the user's own settings or caches.
    test::pointUserFoldersInto(dir / "home");
    std::cout << "working in " << dir << "\n";

    if (clipCount > 0) {
        // A missing ffmpeg skips the metadata figures only: discovery needs no real clips, so it
        // still runs and the exit status stays 0.
        if (test::ffmpegProgram().empty()) {
            std::cerr << "ffmpeg is needed to make the clips\n";
        } else {
            metadataBenchmark(dir, clipCount);
        }
    }
    if (entries > 0) discoveryBenchmark(dir, entries);
    return 0;
}
