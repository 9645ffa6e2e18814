// Fingerprint store throughput: metadata batches of 128 and 256 rows (one transaction each), single
// saves of fingerprinted rows (each its own transaction, as the hash and fingerprint stages save)
// under a few library roots, alone and with another connection adding a root every 64 rows, the
// roots lookup each save makes (roots kept, and read again after another connection's commit), the
// cache read of 10,000 files (a stat and a query per file), and scan-item batches of 128.
// Works in a fresh temporary folder (made in the folder given as the only argument, if any) and
// removes it.
//   fingerprint_store_bench [folder]

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/store/FingerprintStore.hpp"
#include "core/store/LibraryRootPaths.hpp"
#include "core/store/PreparedReads.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<FileURL> makeFiles(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    std::vector<FileURL> urls;
    for (int i = 0; i < count; ++i) {
        const auto path = folder / ("video-" + std::to_string(i) + ".mov");
        std::ofstream(path) << "bytes of video " << i;
        urls.emplace_back(path.string());
    }
    return urls;
}

VideoAsset assetFor(const FileURL& url, int i) {
    VideoAsset asset;
    asset.id = "asset-" + std::to_string(i);
    asset.url = url;
    asset.metadata.duration = 60 + i % 100;
    asset.metadata.width = 1920;
    asset.metadata.height = 1080;
    asset.metadata.codec = "h264";
    asset.metadata.frameRate = 29.97;
    asset.metadata.bitrate = 8e6;
    asset.metadata.fileSize = FileStatus::read(url.fsPath()).size;
    asset.metadata.contentModificationDate = FileStatus::read(url.fsPath()).modificationDate();
    asset.fastFingerprint = VisualFingerprint::empty(asset.metadata.duration);
    return asset;
}

void benchBatches(FingerprintStore& store, const std::filesystem::path& folder, int batchSize, int batches) {
    const auto urls = makeFiles(folder / ("batch-" + std::to_string(batchSize)), batchSize * batches);
    std::vector<std::vector<VideoAsset>> chunks(static_cast<size_t>(batches));
    for (int i = 0; i < batchSize * batches; ++i) chunks[static_cast<size_t>(i / batchSize)].push_back(assetFor(urls[static_cast<size_t>(i)], i));

    // New rows, then the same rows again (each save first reads the cached row).
    for (const char* pass : {"new rows", "cached rows"}) {
        const auto start = Clock::now();
        for (const auto& chunk : chunks) store.saveMetadataBatch(chunk);
        const double seconds = secondsSince(start);
        std::printf("saveMetadataBatch(%d) %-11s: %6d batches, %8.3f ms/batch, %9.0f rows/s\n", batchSize, pass, batches,
                    seconds * 1000 / batches, batchSize * batches / seconds);
    }
}

// CPU seconds this thread has used: the single saves' figures, which wall time on a busy machine blurs.
double threadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

LibraryRoot rootAt(const std::filesystem::path& path) {
    LibraryRoot root;
    root.id = Uuid::random().text();
    root.bookmarkData = {'{', '}'};
    root.displayName = path.filename().string();
    root.path = path.string();
    root.comparisonEnabled = true;
    return root;
}

// Each row saved on its own, under one of `roots` library roots; with `otherConnection`, that
// connection adds a root (holding none of the files) after every 64 rows.
void benchSingleSaves(FingerprintStore& store, const std::filesystem::path& folder, int roots, int rows,
                      SQLiteDatabase* otherConnection) {
    const auto base = folder / ("single-" + std::to_string(roots) + (otherConnection ? "-changing" : ""));
    for (int r = 0; r < roots; ++r) store.upsertLibraryRoot(rootAt(base / ("root-" + std::to_string(r))));
    std::vector<VideoAsset> assets;
    for (int r = 0; r < roots; ++r) {
        const auto urls = makeFiles(base / ("root-" + std::to_string(r)), rows / roots);
        for (const auto& url : urls) {
            assets.push_back(assetFor(url, static_cast<int>(assets.size())));
            assets.back().exactHash = std::string(64, 'a');
        }
    }
    int added = 0;
    const auto start = Clock::now();
    const double startCPU = threadCPUSeconds();
    for (size_t i = 0; i < assets.size(); ++i) {
        store.save(assets[i], std::nullopt);
        if (otherConnection && i % 64 == 63) {
            otherConnection->execute("INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) "
                                     "VALUES ('" + Uuid::random().text() + "', x'01', 'Added', '" +
                                     (base / ("added-" + std::to_string(added++))).string() + "', 1);");
        }
    }
    const double cpu = threadCPUSeconds() - startCPU;
    const double seconds = secondsSince(start);
    const double count = static_cast<double>(assets.size());
    std::printf("save, files under %2d of %2zu roots%-24s: %6zu rows, %7.2f us CPU/row, %7.2f us/row, %6.0f rows/s\n",
                roots, store.libraryRoots().size() - static_cast<size_t>(added),
                otherConnection ? ", another adds one / 64" : "", assets.size(), cpu * 1e6 / count,
                seconds * 1e6 / count, count / seconds);
}

// The roots lookup a save makes, on a connection of its own: while the roots stay as they are, and
// when another connection's commit before each lookup makes it read them again (as every save did
// before the roots were kept between saves). Only the lookups are timed.
void benchRootLookups(const std::filesystem::path& databasePath, const std::filesystem::path& under) {
    SQLiteDatabase lookupConnection(databasePath);
    SQLiteDatabase other(databasePath);
    PreparedReads reads(lookupConnection);
    LibraryRootPaths roots(lookupConnection, reads);
    const std::string path = (under / "a.mov").string();
    const int lookups = 3000;
    for (const bool reread : {false, true}) {
        double cpu = 0;
        int found = 0;
        for (int i = 0; i < lookups; ++i) {
            if (reread) other.execute("UPDATE fingerprints SET error_message = NULL WHERE rowid = 1;");
            const double start = threadCPUSeconds();
            if (roots.rootHolding(path)) ++found;
            cpu += threadCPUSeconds() - start;
        }
        std::printf("roots lookup, %-32s: %7.2f us CPU/lookup (%d of %d found)\n",
                    reread ? "another commits before each" : "roots unchanged", cpu * 1e6 / lookups, found, lookups);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) test::setSandboxRoot(argv[1]);
    const test::TempDir work("fingerprint-store-bench");
    const std::filesystem::path& folder = work.path();
    try {
        FingerprintStore store(FingerprintStore::databasePath(folder / "db"));

        benchBatches(store, folder, 128, 40);
        benchBatches(store, folder, 256, 20);

        SQLiteDatabase other(FingerprintStore::databasePath(folder / "db"));
        benchSingleSaves(store, folder, 3, 3000, nullptr);
        benchSingleSaves(store, folder, 12, 3000, nullptr);
        benchSingleSaves(store, folder, 3, 3000, &other);
        benchRootLookups(FingerprintStore::databasePath(folder / "db"), folder / "single-3" / "root-0");

        const int fileCount = 10000;
        const auto urls = makeFiles(folder / "read", fileCount);
        std::vector<VideoAsset> chunk;
        for (int i = 0; i < fileCount; ++i) {
            chunk.push_back(assetFor(urls[static_cast<size_t>(i)], i));
            if (chunk.size() == 256 || i + 1 == fileCount) {
                store.saveMetadataBatch(chunk);
                chunk.clear();
            }
        }
        auto start = Clock::now();
        int hits = 0;
        for (const auto& url : urls) {
            const auto entry = store.cachedMetadataEntry(url);
            if (entry && entry->asset()) ++hits;
        }
        double seconds = secondsSince(start);
        std::printf("cachedMetadataEntry over %d files: %8.2f us/file, %9.0f files/s (%d hits)\n", fileCount,
                    seconds * 1e6 / fileCount, fileCount / seconds, hits);

        const int itemBatches = 100;
        std::vector<FingerprintStore::ScanItem> items;
        for (int i = 0; i < 128; ++i) items.push_back({urls[static_cast<size_t>(i)], ScanItemStage::metadata});
        const Uuid run = Uuid::random();
        start = Clock::now();
        for (int b = 0; b < itemBatches; ++b) {
            for (auto& item : items) item.stage = b % 2 ? ScanItemStage::metadata : ScanItemStage::exactHash;
            store.recordScanItems(run, items);
        }
        seconds = secondsSince(start);
        std::printf("recordScanItems(128): %d batches, %8.3f ms/batch, %9.0f items/s\n", itemBatches,
                    seconds * 1000 / itemBatches, 128.0 * itemBatches / seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
