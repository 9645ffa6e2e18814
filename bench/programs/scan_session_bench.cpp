// Figures of the scan session model on the Qt main thread: the main-thread time per 1,000 scan events
// and the event channel's peak depth during a synthetic scan of 100,000 events, progress assignments
// per second, the result-state refresh of 50,000 assets (off the main thread) with the main-thread
// cost of one selection change, the resume latency after a pause, and the model's construction time.
//
// Usage: scan_session_bench [events] [assets]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "app/session/cleanup/CleanupResultState.hpp"
#include "BenchSandbox.hpp"
#include "SingleFolderSource.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace {

using namespace veradon;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until the predicate holds; returns the time spent inside event processing.
template <typename Predicate>
double processUntil(Predicate done) {
    double busy = 0;
    // The predicate is tested before each pass, so a condition that already holds returns 0
    // without processing an event. Only the processEvents calls are timed; the 200 microsecond
    // sleep between passes stays out of the sum.
    while (!done()) {
        const auto start = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        busy += millisecondsSince(start);
        QThread::usleep(200);
    }
    return busy;
}

// Ids, paths and sizes follow from the index alone, so two calls with the same count give equal
// assets. Index 100, for instance, gives "/library/folder3/asset100.mov" with size 1100, since 100
// % 97 is 3. No two assets share a size.
std::vector<VideoAsset> syntheticAssets(std::size_t count) {
    std::vector<VideoAsset> assets;
    assets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = "asset" + std::to_string(i);
        assets.push_back(test::AssetBuilder(id, "/library/folder" + std::to_string(i % 97) + "/" + id + ".mov")
                             .size(static_cast<std::int64_t>(1000 + i)));
    }
    return assets;
}

// Neighbours form a group: assets 0 and 1 become group0, 2 and 3 become group1. An odd asset at
// the end stays ungrouped, and the i + 1 bound also covers an empty list. Each group closes with
// the id of its first asset.
std::vector<MatchGroup> pairs(const std::vector<VideoAsset>& assets) {
    std::vector<MatchGroup> groups;
    for (std::size_t i = 0; i + 1 < assets.size(); i += 2) {
        groups.push_back({"group" + std::to_string(i / 2), {assets[i], assets[i + 1]},
                          {test::decision(assets[i].id, assets[i + 1].id, MatchKind::exact)}, assets[i].id});
    }
    return groups;
}

} // namespace

int main(int argc, char** argv) {
    // Both counts must be positive numbers: the scan indexes the assets modulo their count, and
    // the busy time is divided by the number of events.
    const std::size_t eventCount = argc > 1 ? std::stoul(argv[1]) : 100'000;
    const std::size_t assetCount = argc > 2 ? std::stoul(argv[2]) : 50'000;
    test::TempDir sandbox;
    useSandbox(sandbox.path());
    QCoreApplication application(argc, argv);
    const auto database = sandbox.path() / "db" / "fingerprints.sqlite";

    // ---- construction ----------------------------------------------------------------------------
    {
        // Each pass also builds the environment and destroys the model before the next one starts,
        // so the mean covers construction and teardown together.
        constexpr int runs = 20;
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i) {
            ScanViewModelEnvironment env;
            env.testMode = true;
            env.folders = std::make_shared<SingleFolderSource>(sandbox.path().string());
            ScanViewModel model(ScanViewModelRole::windowSession, false, database, env);
        }
        std::printf("model construction: %.2f ms (mean of %d, database already migrated)\n",
                    millisecondsSince(start) / runs, runs);
    }

    // ---- a synthetic scan --------------------------------------------------------------------------
    const std::vector<VideoAsset> assets = syntheticAssets(std::min<std::size_t>(assetCount, eventCount));
    // The two flags are the handshake between the scan thread and this one: waiting is set just
    // before the runner's gate and resumed just after it. The runner holds them, the assets and
    // the count by reference, so they must outlive the scan.
    std::atomic<bool> resumed{false};
    std::atomic<bool> waiting{false};
    ScanViewModelEnvironment env;
    env.testMode = true;
    env.folders = std::make_shared<SingleFolderSource>(sandbox.path().string());
    env.scanRunner = [&](const ScanSession&, const ScanPipeline::EventHandler& handler,
                         const ScanPipeline::PauseGateWait& pause) {
        ScanProgress progress;
        progress.discoveredVideos = static_cast<std::int64_t>(eventCount);
        handler(ScanEvent{ScanEvent::PhaseStarted{ScanPhase::indexLibrary, progress}});
        for (std::size_t i = 0; i < eventCount; ++i) {
            // This counts the videos before the current one, so the first event reports 0 and the
            // last of 100,000 reports 99,999.
            progress.analyzedVideos = static_cast<std::int64_t>(i);
            const VideoAsset& asset = assets[i % assets.size()];
            progress.currentFile = asset.url.lastPathComponent();
            // As in a real scan, groups are built at the end (the last 1% of the events).
            if (i >= eventCount - eventCount / 100) {
                // With 100,000 events the last 1,000, from 99,000 on, build groups; below 100
                // events the integer division gives 0 and none are built. Each group pairs the
                // asset with its successor, wrapping to asset 0 after the last, and carries no
                // match decisions.
                handler(ScanEvent{ScanEvent::GroupBuilt{
                    {"g" + std::to_string(i), {asset, assets[(i + 1) % assets.size()]}, {}, asset.id}, progress}});
            } else {
                handler(ScanEvent{ScanEvent::MetadataChecked{asset, progress}});
            }
        }
        // Held at the gate until the bench resumes.
        waiting = true;
        pause();
        resumed = true;
        ScanResult result;
        result.progress = progress;
        return result;
    };
    ScanViewModel model(ScanViewModelRole::windowSession, false, database, env);
    const auto scanStart = Clock::now();
    model.startScan();
    // Pause, resume, pause: an odd number of toggles leaves the scan paused. With an even number
    // the runner would pass its gate at once, and the toggle that is timed further down would
    // pause instead of resume.
    model.toggleScanPlayback(); // paused: the runner stops at its final gate
    model.toggleScanPlayback();
    model.toggleScanPlayback();
    double busy = processUntil([&] { return waiting.load(); });
    // Let everything queued land, then measure the resume.
    busy += processUntil([&] { return true; });
    // This span ends once the runner is at its gate, while the busy time printed beside it also
    // takes in the event processing from the resume to completion.
    const double scanMs = millisecondsSince(scanStart);
    const auto resumeStart = Clock::now();
    // The main thread runs no event loop until the flag flips, so the runner has to get through
    // the gate without its help. The flag is polled every 50 microseconds, which limits how fine
    // the latency figure can be.
    model.toggleScanPlayback();
    while (!resumed) QThread::usleep(50);
    const double resumeMs = millisecondsSince(resumeStart);
    busy += processUntil([&] { return model.hasCompletedScan(); });
    // The resume wait is taken out because the main thread applied no events during it.
    const double spanMs = millisecondsSince(scanStart) - resumeMs;
    // As an example, 250 ms of busy time over 100,000 events prints as 2.5 ms per 1,000 events.
    std::printf("synthetic scan: %zu events in %.0f ms; main thread busy %.1f ms = %.3f ms per 1,000 events\n",
                eventCount, scanMs, busy, busy * 1000.0 / static_cast<double>(eventCount));
    std::printf("event channel peak depth: %zu (capacity %zu)\n", model.lastScanChannelPeakDepth(),
                env.eventChannelCapacity);
    std::printf("progress assignments: %lld while the main thread applied the scan (%.0f ms) = %.1f per second; "
                "forced ones (phases, pause, resume, built groups, the result) at most one per batch\n",
                static_cast<long long>(model.progressAssignmentCount()), spanMs,
                static_cast<double>(model.progressAssignmentCount()) * 1000.0 / spanMs);
    std::printf("resume after a pause: the scan thread passed its gate %.3f ms after the resume\n", resumeMs);

    // ---- result state of many assets ---------------------------------------------------------------
    const std::vector<VideoAsset> many = syntheticAssets(assetCount);
    CleanupResultStateInput input;
    input.allAssets = std::make_shared<const std::vector<VideoAsset>>(many);
    input.groups = std::make_shared<const std::vector<MatchGroup>>(pairs(many));
    input.rootPaths = {"/library"};
    input.allowWholeFolderCleanup = true;
    input.keeperPolicy = AppSettingsSnapshot{}.keeperPolicy();
    // Indexes 1, 5, 9 and so on are the second members of every other pair, so 50,000 assets give
    // 12,500 selected ones and no group has both members selected.
    for (std::size_t i = 1; i < many.size(); i += 4) input.selectedAssetIDs.insert(many[i].id);
    const auto computeStart = Clock::now();
    // Called directly on this thread, so the figure is the computation alone, without a model or
    // an event loop around it.
    const CleanupResultState state = CleanupResultState::compute(input);
    std::printf("result-state computation of %zu assets in %zu groups: %.0f ms (off the main thread), %zu rows\n",
                many.size(), input.groups->size(), millisecondsSince(computeStart), state.rows.size());

    for (const std::size_t size : {std::size_t{500}, assetCount}) {
        ScanViewModelEnvironment resultEnv = env;
        const auto resultAssets = syntheticAssets(size);
        // This runner sends no events and never waits at the gate; it hands over the finished
        // result in one piece. It refers to resultAssets, which is declared before the model and
        // therefore destroyed after it.
        resultEnv.scanRunner = [&](const ScanSession&, const ScanPipeline::EventHandler&,
                                   const ScanPipeline::PauseGateWait&) {
            ScanResult result;
            result.assets = resultAssets;
            result.groups = pairs(resultAssets);
            return result;
        };
        ScanViewModel shown(ScanViewModelRole::windowSession, false, database, resultEnv);
        shown.startScan();
        // Completion alone is not enough: the first result views may still be in preparation, and
        // that work would otherwise run into the timing of the selection changes.
        processUntil([&] { return shown.hasCompletedScan() && !shown.isPreparingResultViews(); });
        constexpr int changes = 200;
        const auto start = Clock::now();
        // Each call replaces the selection with one asset. With 500 assets the 200 calls walk
        // through indexes 0 to 199, so none repeats the selection before it. No events are
        // processed in between, which leaves just the cost of the calls.
        for (int i = 0; i < changes; ++i) shown.setSelectedAssetIDs({resultAssets[static_cast<std::size_t>(i) % size].id});
        const double perChange = millisecondsSince(start) / changes;
        const auto refreshStart = Clock::now();
        processUntil([&] { return !shown.isPreparingResultViews(); });
        std::printf("%zu assets: one selection change costs the main thread %.4f ms (snapshot and hand-off); the "
                    "last of %d changes published %.0f ms later\n",
                    size, perChange, changes, millisecondsSince(refreshStart));
    }
    // _Exit runs no destructors and no exit handlers, so buffered output has to be flushed first
    // or the figures could be lost.
    std::fflush(stdout);
    std::_Exit(0); // background workers may still be computing superseded results
}
