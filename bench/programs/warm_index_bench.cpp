// A warm rescan's index work over a library the fingerprint store already holds, in microseconds a
// file (wall and process CPU, of the first of three rounds and of the best): the floor (the cache's
// state lookup of each file), the cache's metadata lookup of each file, the same lookups 64 files to
// a read transaction (as a scan makes them), and the scanner's whole metadata loading (the lookups
// plus tags, bundle context and identity snapshot of each file). Each figure opens the database
// anew, as a scan does. Reads only: the database and the files are left as they are.
//   warm_index_bench DATABASE LIBRARY

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Elapsed.hpp"

using namespace veradon;
namespace fs = std::filesystem;

namespace {

double processCPU() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `round` three times; prints the first round's wall and CPU time a file (the connection's page
// cache as a new scan finds it), the best of the three, and what the last round counted.
void report(const char* name, std::size_t files, const std::function<std::size_t()>& round) {
    const double n = static_cast<double>(std::max<std::size_t>(files, 1));
    double bestWall = std::numeric_limits<double>::max();
    double bestCPU = std::numeric_limits<double>::max();
    double firstWall = 0;
    double firstCPU = 0;
    std::size_t counted = 0;
    for (int i = 0; i < 3; ++i) {
        const double cpuBefore = processCPU();
        const auto start = std::chrono::steady_clock::now();
        counted = round();
        const double wall = secondsSince(start);
        const double cpu = processCPU() - cpuBefore;
        if (i == 0) {
            firstWall = wall;
            firstCPU = cpu;
        }
        bestWall = std::min(bestWall, wall);
        bestCPU = std::min(bestCPU, cpu);
    }
    std::printf("%-22s first %7.1f us/file wall %7.1f CPU, best %7.1f wall %7.1f CPU  (%zu of %zu files)\n", name,
                firstWall * 1e6 / n, firstCPU * 1e6 / n, bestWall * 1e6 / n, bestCPU * 1e6 / n, counted, files);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: warm_index_bench DATABASE LIBRARY\n");
        return 2;
    }
    const fs::path database = argv[1];
    const auto open = [&database] { return std::make_shared<FingerprintStore>(database); };
    const auto extractor = VideoContentExtractorFactory::makeDefault();
    const std::vector<FileURL> urls =
        VideoScanner(open(), extractor).discoverVideos({FileURL::fromPath(argv[2], true)}, false, false).urls;

    {
        const auto store = open();
        report("state lookup (floor)", urls.size(), [&] {
            std::size_t known = 0;
            for (const auto& url : urls) known += store->cachedState(url).has_value();
            return known;
        });
    }
    {
        const auto store = open();
        report("metadata lookup", urls.size(), [&] {
            std::size_t hits = 0;
            for (const auto& url : urls) {
                const auto entry = store->cachedMetadataEntry(url);
                hits += entry && entry->asset();
            }
            return hits;
        });
    }
    {
        const auto store = open();
        report("metadata lookup x64", urls.size(), [&] {
            std::size_t hits = 0;
            for (std::size_t start = 0; start < urls.size(); start += 64) {
                const std::vector<FileURL> chunk(urls.begin() + static_cast<std::ptrdiff_t>(start),
                                                 urls.begin() + static_cast<std::ptrdiff_t>(std::min(urls.size(), start + 64)));
                std::vector<std::optional<VideoAsset::FileIdentitySnapshot>> attributes;
                for (const auto& url : chunk) attributes.push_back(VideoAsset::FileIdentitySnapshot::captureAttributes(url));
                for (const auto& entry : store->cachedMetadataEntries(chunk, attributes)) hits += entry && entry->asset();
            }
            return hits;
        });
    }
    const VideoScanner scanner(open(), extractor);
    report("metadata loading", urls.size(), [&] { return scanner.loadMetadata(urls, true).size(); });
    return 0;
}
