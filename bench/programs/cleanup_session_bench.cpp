// The scan session model's cleanup of many small files, as the window drives it: a real result of
// duplicate groups over tiny files in a temporary library, every extra copy selected, then
// `prepareSelectedTrash` (the file checks and destination probe under the workload lease) and
// `moveSelectedToTrash` into a temporary freedesktop Trash. For each step it prints the time from
// the call until its outcome is on the main thread, and the longest main-thread stall while the step
// runs: the longest gap between ticks of a 1 ms timer on the main thread.
//
// Usage: cleanup_session_bench [groups (500)] [extra copies per group (2)]
// The default moves 1,000 files (500 groups of a keeper and two copies). HOME and XDG_* point into
// a temporary folder while it runs; nothing outside it is touched.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "SingleFolderSource.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace {

using namespace veradon;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Ticks every millisecond on the main thread and remembers the longest gap between two ticks
// within a measured span.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    void begin() {
        measuring_ = true;
        longest_ = 0;
        last_ = Clock::now();
    }
    // The longest gap, counting the one that is still open.
    double end() {
        tick();
        measuring_ = false;
        return longest_;
    }

private:
    void tick() {
        const auto now = Clock::now();
        if (measuring_) longest_ = std::max(longest_, millisecondsBetween(last_, now));
        last_ = now;
    }
    QTimer timer_;
    bool measuring_ = false;
    double longest_ = 0;
    Clock::time_point last_ = Clock::now();
};

template <typename Predicate>
void processUntil(Predicate done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(100);
    }
}

// Runs `start` from the event loop (so that its own main-thread time shows as a gap between ticks)
// and processes events until `finished`; returns the step's time and its longest stall.
template <typename Start, typename Finished>
std::pair<double, double> measure(StallMeter& meter, Start start, Finished finished) {
    processUntil([n = 0]() mutable { return ++n > 20; }); // the timer is ticking
    Clock::time_point begun;
    bool started = false;
    meter.begin();
    QTimer::singleShot(0, [&] {
        begun = Clock::now();
        start();
        started = true;
    });
    processUntil([&] { return started && finished(); });
    const double total = millisecondsBetween(begun, Clock::now());
    return {total, meter.end()};
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t groupCount = argc > 1 ? std::stoul(argv[1]) : 500;
    const std::size_t copies = argc > 2 ? std::max<std::size_t>(1, std::stoul(argv[2])) : 2;
    test::TempDir sandbox;
    test::pointUserFoldersInto(sandbox.path());
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-bench", 1);
    QCoreApplication application(argc, argv);

    // ---- a real result over tiny files -------------------------------------------------------------
    const fs::path library = sandbox.path() / "library";
    ScanResult result;
    std::set<std::string> extraCopies;
    for (std::size_t g = 0; g < groupCount; ++g) {
        std::vector<std::string> ids;
        for (std::size_t c = 0; c <= copies; ++c) {
            const fs::path path =
                library / (c == 0 ? "keep" : "copies" + std::to_string(c)) / ("clip " + std::to_string(g) + ".mp4");
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "tiny video " << g;
            const std::string id = "g" + std::to_string(g) + "c" + std::to_string(c);
            VideoAsset asset = test::AssetBuilder(id, path.string()).size(c == 0 ? 1000 : 10);
            asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
            result.assets.push_back(std::move(asset));
            for (const auto& other : ids) result.decisions.push_back(test::decision(other, id, MatchKind::exact));
            ids.push_back(id);
            if (c > 0) extraCopies.insert(id);
        }
    }
    result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(result.assets, result.decisions);

    ScanViewModelEnvironment env;
    env.testMode = true;
    env.folders = std::make_shared<SingleFolderSource>(library.string());
    env.scanRunner = [&](const ScanSession&, const ScanPipeline::EventHandler&, const ScanPipeline::PauseGateWait&) {
        return result;
    };
    ScanViewModel model(ScanViewModelRole::windowSession, false, sandbox.path() / "db" / "fingerprints.sqlite", env);
    model.startScan();
    processUntil([&] { return model.hasCompletedScan() && !model.isPreparingResultViews(); });
    model.setSelectedAssetIDs(extraCopies);
    processUntil([&] { return !model.isPreparingResultViews(); });
    std::printf("result: %zu groups, %zu files; %zu extra copies selected\n", model.groups()->size(),
                result.assets.size(), extraCopies.size());

    StallMeter meter;

    // ---- preparation -------------------------------------------------------------------------------
    std::optional<TrashConfirmation> confirmation;
    bool prepared = false;
    const auto [prepareMs, prepareStall] = measure(
        meter,
        [&] {
            model.prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> ready) {
                confirmation = std::move(ready);
                prepared = true;
            });
        },
        [&] { return prepared; });
    if (!confirmation) {
        std::printf("preparation refused: %s\n", model.errorMessage().value_or("(no message)").c_str());
        return 1;
    }
    std::printf("prepareSelectedTrash: %lld files checked in %.1f ms; longest main-thread stall %.2f ms\n",
                static_cast<long long>(confirmation->selectedFileCount()), prepareMs, prepareStall);

    // ---- the move ----------------------------------------------------------------------------------
    const auto [moveMs, moveStall] = measure(
        meter, [&] { model.moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash()); },
        [&] { return model.cleanupReport().has_value() && !model.isMovingToTrash(); });
    const CleanupReport report = *model.cleanupReport();
    std::size_t trashed = 0;
    for (const auto& entry : fs::directory_iterator(containerPaths::homeTrash() / "files")) {
        (void)entry;
        ++trashed;
    }
    std::printf("moveSelectedToTrash: moved %lld of %lld files in %.1f ms (%zu items in the Trash)%s%s; longest "
                "main-thread stall %.2f ms\n",
                static_cast<long long>(report.movedCount), static_cast<long long>(report.requestedCount), moveMs,
                trashed, report.failureMessage ? "; failure: " : "", report.failureMessage.value_or("").c_str(),
                moveStall);
    std::printf("groups left: %zu\n", model.groups()->size());
    std::fflush(stdout);
    return report.failureMessage ? 1 : 0;
}
