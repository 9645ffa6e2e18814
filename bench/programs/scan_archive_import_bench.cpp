// Scan archive import through the scan session model, as the application runs it: a cache of N
// files (default 2,000) whose rows carry a fast fingerprint of 24 frames and a verification
// fingerprint of 48 frames (1024 gray bytes each), exported by one model with its shown result and
// imported by another model on a new database, through the same folder. While the import runs, a
// timer on the main thread ticks every millisecond; the longest gap between two ticks is how long
// the main thread was ever kept from its events (beside the same measure over 3 idle seconds, for
// a busy machine). Prints the figures, with the process's peak resident memory before and after the
// import (the archive's entries are streamed, never held at once).
//
// Usage: scan_archive_import_bench [count]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "BenchSandbox.hpp"
#include "SingleFolderSource.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;

namespace {

// Save and open panels that answer with one file; folder panels are cancelled.
class ArchivePanels final : public FileDialogService {
public:
    explicit ArchivePanels(FileURL file) : file_(std::move(file)) {}
    void chooseFolders(const FolderRequest&, FoldersChosen done) override { done(std::nullopt); }
    void chooseSaveFile(const SaveFileRequest&, FileChosen done) override { done(file_); }
    void chooseOpenFile(const OpenFileRequest&, FileChosen done) override { done(file_); }

private:
    FileURL file_;
};

// A fingerprint of `count` frames whose bytes differ from file to file.
VisualFingerprint framesFor(int count, std::uint64_t seed) {
    VisualFingerprint fingerprint = VisualFingerprint::empty(600);
    fingerprint.requestedSamples = count;
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (int index = 0; index < count; ++index) {
        FrameHash frame;
        frame.position = (index + 0.5) / count;
        frame.time = frame.position * 600;
        frame.hash = state;
        frame.lumaMean = 90.5f;
        frame.lumaVariance = 700.25f;
        std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount);
        for (auto& byte : gray) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<std::uint8_t>(state);
        }
        frame.grayBytes = std::move(gray);
        fingerprint.frames.push_back(std::move(frame));
    }
    return fingerprint;
}

template <typename Predicate>
void runUntil(Predicate done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The process's peak resident memory so far (ru_maxrss, kilobytes on Linux).
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double secondsOf(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    test::TempDir sandbox;
    useSandbox(sandbox.path());
    QCoreApplication application(argc, argv);

    const std::filesystem::path library = sandbox.path() / "library";
    const FileURL archive((sandbox.path() / "library.veradon-scan.json").string());
    ScanViewModelEnvironment env;
    env.testMode = false;
    env.folders = std::make_shared<SingleFolderSource>(library.string(), "LIBRARY");
    env.fileDialogs = std::make_shared<ArchivePanels>(archive);

    // The cache and the shown result (pairs of exact copies, without frame data as a result holds).
    ScanResult shown;
    {
        FingerprintStore store(FingerprintStore::databasePath(sandbox.path() / "source"));
        for (int i = 0; i < count; ++i) {
            const auto path = library / ("d" + std::to_string(i % 50)) / ("video " + std::to_string(i) + ".mov");
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << "bytes of video " << i;
            VideoAsset asset = test::AssetBuilder("asset" + std::to_string(i), path.string())
                                   .size(FileStatus::read(path).size)
                                   .resolution(1920, 1080);
            asset.metadata.duration = 600;
            asset.exactHash = std::string(64, 'a');
            asset.fastFingerprint = framesFor(24, static_cast<std::uint64_t>(i));
            asset.verificationFingerprint = framesFor(48, static_cast<std::uint64_t>(i) + 1'000'000);
            store.save(asset, std::nullopt);
            asset.fastFingerprint = VisualFingerprint::empty(600);
            asset.verificationFingerprint.reset();
            shown.assets.push_back(std::move(asset));
        }
        for (std::size_t i = 0; i + 1 < shown.assets.size(); i += 2) {
            shown.decisions.push_back(test::decision(shown.assets[i].id, shown.assets[i + 1].id, MatchKind::exact));
        }
        shown.groups = GroupAssembler(KeeperPolicy{}).groups(shown.assets, shown.decisions);
    }
    env.scanRunner = [&shown](const ScanSession&, const ScanPipeline::EventHandler&, const ScanPipeline::PauseGateWait&) {
        return shown;
    };

    // Export.
    double exportSeconds = 0;
    {
        ScanViewModel source(ScanViewModelRole::windowSession, false,
                             FingerprintStore::databasePath(sandbox.path() / "source"), env);
        source.startScan();
        runUntil([&] { return source.hasCompletedScan() && !source.isScanning(); });
        bool finished = false;
        QElapsedTimer timer;
        timer.start();
        source.exportScanArchive([&](std::optional<FileURL> written, std::exception_ptr failure) {
            finished = true;
            if (failure || !written) {
                std::fprintf(stderr, "export failed\n");
                std::exit(1);
            }
        });
        runUntil([&] { return finished; });
        exportSeconds = secondsOf(timer);
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(archive.fsPath())) / 1e6;

    // Import into a new database, with a 1 ms tick on the main thread.
    ScanViewModel target(ScanViewModelRole::windowSession, false, FingerprintStore::databasePath(sandbox.path() / "target"),
                         env);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    qint64 longestGapEnd = 0;
    bool measuring = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && now - lastTick > longestGap) {
            longestGap = now - lastTick;
            longestGapEnd = now;
        }
        lastTick = now;
    });
    ticker.start();
    runUntil([&] { return lastTick > 0; });
    // The same measure with nothing running, for comparison on a busy machine.
    measuring = true;
    {
        QElapsedTimer idle;
        idle.start();
        runUntil([&] { return idle.elapsed() >= 3000; });
    }
    measuring = false;
    const qint64 idleGap = longestGap;
    longestGap = 0;

    // When the published progress first reaches the end of each stage of the import budget.
    const std::vector<std::pair<double, const char*>> stages = {
        {0.35, "file read and checked"}, {0.82, "entries stored"}, {1.0, "result rebuilt and shown"}};
    std::vector<double> stageSeconds;
    QElapsedTimer timer;
    QObject::connect(&target, &ScanViewModel::operationProgressChanged, [&] {
        while (stageSeconds.size() < stages.size() &&
               target.scanArchiveImportProgress() >= stages[stageSeconds.size()].first) {
            stageSeconds.push_back(secondsOf(timer));
        }
    });

    std::optional<ScanArchiveImportSummary> summary;
    bool finished = false;
    const double peakBeforeImport = peakMiB();
    timer.start();
    lastTick = clock.nsecsElapsed();
    const qint64 importStart = lastTick;
    measuring = true;
    target.importScanArchive([&](std::optional<ScanArchiveImportSummary> result, std::exception_ptr failure) {
        finished = true;
        summary = std::move(result);
        if (failure) std::fprintf(stderr, "import failed\n");
    });
    runUntil([&] { return finished; });
    measuring = false;
    const double importSeconds = secondsOf(timer);
    if (!summary) return 1;

    std::printf("archive: %d entries, %.1f MB; export %.2f s (%.1f MB/s)\n", count, megabytes, exportSeconds,
                megabytes / exportSeconds);
    std::printf("import: %lld entries imported, %lld result files restored in %.2f s: %.0f entries/s, %.1f MB/s\n",
                static_cast<long long>(summary->importedEntries), static_cast<long long>(summary->restoredResultAssets),
                importSeconds, static_cast<double>(summary->importedEntries) / importSeconds, megabytes / importSeconds);
    double previous = 0;
    for (std::size_t i = 0; i < stageSeconds.size(); ++i) {
        std::printf("  %-26s %.2f s\n", stages[i].second, stageSeconds[i] - previous);
        previous = stageSeconds[i];
    }
    std::printf("main thread during the import: longest gap between 1 ms ticks %.1f ms (ending %.2f s into it)\n",
                static_cast<double>(longestGap) / 1e6, static_cast<double>(longestGapEnd - importStart) / 1e9);
    std::printf("peak resident memory: %.0f MiB before the import, %.0f MiB after it\n", peakBeforeImport, peakMiB());
    std::printf("main thread idle for 3 s before it: longest gap %.1f ms\n", static_cast<double>(idleGap) / 1e6);
    return summary->importedEntries == count ? 0 : 1;
}
