// Cleanup file operations at scale, on temporary trees (nothing outside the work folder is touched):
//   prepare   prepareCleanupSelection over N files in N/100 folders selected whole: time, read calls
//             and bytes read per file (/proc/self/io), folders enumerated
//   receipts  1,000 and N items moved to a temporary trash folder: time, receipt bytes written, and
//             what rewriting the whole receipt twice per item would have written
//   trash     1,000 items moved to the freedesktop trash of the work folder (held folder, record
//             written and synced, rename): time per item
//   collect   2,000 and N small files moved into a collection folder on the same disk: time and bytes
//             written (the receipt and the collection's marker copy; the files are renamed)
//   transfer  one file of M MiB moved to a second volume (a tmpfs mounted in a private mount
//             namespace; without root the copy path runs on the same disk): throughput of copy,
//             verification and delete, and peak resident memory before and after
//   cleanup_fileops_bench [files (10000)] [transfer MiB (2048)]
// Needs root for the second volume. XDG_* and HOME point into the work folder while it runs.

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/fileops/transfer/CleanupOperationJournal.hpp"
#include "app/fileops/transfer/CleanupTransferService.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/io/ItemMove.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Counters of /proc/self/io: read calls, bytes read and bytes written by this process.
struct IoCounters {
    long long readCalls = 0;
    long long bytesRead = 0;
    long long bytesWritten = 0;

    static IoCounters now() {
        IoCounters c;
        std::ifstream in("/proc/self/io");
        std::string key;
        long long value = 0;
        while (in >> key >> value) {
            if (key == "syscr:") c.readCalls = value;
            if (key == "rchar:") c.bytesRead = value;
            if (key == "wchar:") c.bytesWritten = value;
        }
        return c;
    }
};

std::vector<FileURL> makeFiles(const fs::path& root, int count, std::size_t size) {
    std::vector<FileURL> files;
    std::string content(size, 'v');
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("folder-" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        const fs::path file = folder / ("clip-" + std::to_string(i) + ".mov");
        content[0] = static_cast<char>('a' + i % 26);
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        files.push_back(FileURL::fromPath(file));
    }
    return files;
}

std::vector<AssetExpectation> scanned(const std::vector<FileURL>& files) {
    std::vector<AssetExpectation> assets;
    for (const auto& file : files) assets.push_back({file, FileIdentitySnapshot::capture(file)});
    return assets;
}

void benchPrepare(const fs::path& work, int count) {
    const auto files = makeFiles(work / "prepare", count, 64 * 1024);
    const auto assets = scanned(files);
    std::vector<FileURL> folders;
    for (int i = 0; i < (count + 99) / 100; ++i) folders.push_back(FileURL::fromPath(work / "prepare" / ("folder-" + std::to_string(i)), true));
    const TrashService service;
    const IoCounters before = IoCounters::now();
    const auto started = Clock::now();
    const auto prepared = service.prepareCleanupSelection(assets, folders, {}, {});
    const double seconds = secondsSince(started);
    const IoCounters after = IoCounters::now();
    std::printf("prepare   %d files in %zu folders: %.3f s (%.1f us/file), %.2f read calls and %.0f bytes read per file; "
                "%zu folders move whole, each enumerated once\n",
                count, folders.size(), seconds, seconds * 1e6 / count,
                static_cast<double>(after.readCalls - before.readCalls) / count,
                static_cast<double>(after.bytesRead - before.bytesRead) / count, prepared.folderURLs.size());
}

void benchFreedesktopTrash(const fs::path& work, int count) {
    const fs::path root = work / ("trash-" + std::to_string(count));
    const auto files = makeFiles(root / "files", count, 16);
    const TrashService service(FileURL::fromPath(root / "Receipts", true));
    const auto prepared = service.prepareCleanupSelection(scanned(files), {}, {}, {});
    const auto started = Clock::now();
    const auto result = service.movePreparedCleanupSelection(prepared);
    const double seconds = secondsSince(started);
    std::printf("trash     %zu items to the freedesktop trash: %.3f s (%.1f us/item)\n", result.assetURLs.size(),
                seconds, seconds * 1e6 / count);
}

void benchReceipts(const fs::path& work, int count) {
    const fs::path root = work / ("receipts-" + std::to_string(count));
    const auto files = makeFiles(root / "files", count, 16);
    fs::create_directories(root / "trash");
    int serial = 0;
    const TrashService service(FileURL::fromPath(root / "Receipts", true), [&](const FileURL& item) -> std::optional<FileURL> {
        const fs::path target = root / "trash" / (std::to_string(serial++) + "-" + item.lastPathComponent());
        moveItemNoReplace(item.fsPath(), target);
        return FileURL::fromPath(target);
    });
    const auto prepared = service.prepareCleanupSelection(scanned(files), {}, {}, {});
    const IoCounters before = IoCounters::now();
    const auto started = Clock::now();
    const auto result = service.movePreparedCleanupSelection(prepared);
    const double seconds = secondsSince(started);
    const IoCounters after = IoCounters::now();
    const auto finalSize = static_cast<double>(fs::file_size(result.receiptURL->fsPath()));
    // Rewriting the whole receipt after each of the 2N entries: sizes grow linearly to the final one.
    const double perItemEstimate = finalSize * (2.0 * count + 1) / 2.0;
    std::printf("receipts  %d items to a temporary trash: %.3f s (%.1f us/item), receipt %.0f KiB, %.2f MiB written "
                "(rewriting per entry would write about %.0f MiB)\n",
                count, seconds, seconds * 1e6 / count, finalSize / 1024,
                static_cast<double>(after.bytesWritten - before.bytesWritten) / (1 << 20), perItemEstimate / (1 << 20));
}

void benchCollection(const fs::path& work, int count) {
    const fs::path root = work / ("collect-" + std::to_string(count));
    const auto files = makeFiles(root / "files", count, 16);
    fs::create_directories(root / "destination");
    DefaultsSuite defaults(root / "defaults.json");
    const auto prepared = TrashService().prepareCleanupSelection(scanned(files), {}, {}, {});
    const CleanupTransferService transfer(FileURL::fromPath(root / "Receipts", true), defaults);
    const IoCounters before = IoCounters::now();
    const auto started = Clock::now();
    const auto result = transfer.move(prepared, CleanupDestination::folder(FileURL::fromPath(root / "destination", true)));
    const double seconds = secondsSince(started);
    const IoCounters after = IoCounters::now();
    std::printf("collect   %d files into a collection folder on the same disk: %.3f s (%.1f us/file), receipt %.0f KiB, "
                "%.2f MiB written (receipt and marker); moved %zu\n",
                count, seconds, seconds * 1e6 / count,
                static_cast<double>(fs::file_size(result.receiptURL->fsPath())) / 1024,
                static_cast<double>(after.bytesWritten - before.bytesWritten) / (1 << 20), result.movedAssetURLs.size());
}

bool mountSecondVolume(const fs::path& point, std::size_t mebibytes) {
    fs::create_directories(point);
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(mebibytes + 64) + "m";
    return ::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

void benchTransfer(const fs::path& work, std::size_t mebibytes) {
    const fs::path source = work / "transfer/source/big.mov";
    fs::create_directories(source.parent_path());
    {
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < mebibytes; ++i) {
            block[i % block.size()] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const fs::path volume = work / "transfer/volume";
    const bool secondVolume = mountSecondVolume(volume, mebibytes);
    fs::create_directories(volume);
    DefaultsSuite defaults(work / "defaults.json");
    const TrashService validator;
    const auto prepared = validator.prepareCleanupSelection(scanned({FileURL::fromPath(source)}), {}, {}, {});
    CleanupTransferService::SameVolume sameVolume;
    if (!secondVolume) sameVolume = [](const FileURL&, const FileURL&) { return false; };
    const CleanupTransferService transfer(FileURL::fromPath(work / "Receipts", true), defaults, sameVolume);
    const double peakBefore = peakMiB();
    const auto started = Clock::now();
    const auto result = transfer.move(prepared, CleanupDestination::folder(FileURL::fromPath(volume, true)));
    const double seconds = secondsSince(started);
    std::printf("transfer  %zu MiB %s: %.2f s, %.0f MiB/s (copy, SHA-256 of both, delete); peak resident %.1f MiB before, "
                "%.1f MiB after; moved %zu file\n",
                mebibytes, secondVolume ? "to a second volume (tmpfs)" : "by the copy path on the same disk (no second volume)",
                seconds, static_cast<double>(mebibytes) / seconds, peakBefore, peakMiB(), result.movedAssetURLs.size());
    if (secondVolume) ::umount2(volume.c_str(), MNT_DETACH);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::size_t mebibytes = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 2048;
    const test::TempDir dir("veradon-cleanup-bench");
    const fs::path& work = dir.path();
    test::pointUserFoldersInto(work);
    try {
        benchPrepare(work, count);
        benchReceipts(work, 1000);
        benchReceipts(work, count);
        benchFreedesktopTrash(work, 1000);
        benchCollection(work, 2000);
        benchCollection(work, count);
        if (mebibytes > 0) benchTransfer(work, mebibytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
