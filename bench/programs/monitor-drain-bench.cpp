// The agent's drain over a backlog of arrivals that wait for the library's preparation: N arrivals
// (default 1,000) in the incoming queue of a real store, each one "pending" until the M library
// files (default 100) are prepared, checked by the real queue processor through a stand-in for the
// one-file check (so only the drain's own cost is measured, not fingerprinting). Prints, for one
// drain each, the attempts (files sent to the check), the CPU seconds and the log lines, in two
// orders of work:
//   agent      the agent's order (MonitorDrain): pending arrivals made due once per batch of prepared
//              files, a pass of still-pending arrivals counted as no progress;
//   per-file   the order the agent had before: pending arrivals made due after every prepared file,
//              and every pass that settled a row, pending ones too, followed by another pass.
//
//   monitor-drain-bench [--arrivals N] [--prepared M]

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>

#include "core/store/FingerprintStore.hpp"
#include "monitor/queue/IncomingQueueProcessor.hpp"
#include "monitor/runtime/MonitorDrain.hpp"
#include "platform/log/Log.hpp"
#include "BenchSandbox.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
namespace fs = std::filesystem;

namespace {

std::atomic<long> logLines{0};
void countLine(Log::Level, std::string_view, std::string_view) { ++logLines; }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Pending until the whole library is prepared, then unique.
class PendingUntilPrepared final : public IncomingFileChecking {
public:
    PendingUntilPrepared(const int& prepared, int library) : prepared_(prepared), library_(library) {}
    IncrementalScanResult checkIncomingFile(const FileURL& url, bool, const std::optional<std::string>&,
                                            bool) const override {
        ++attempts;
        VideoAsset asset;
        asset.url = url;
        if (prepared_ >= library_) return {IncrementalScanResult::VerifiedUnique{asset}};
        return {IncrementalScanResult::PendingFullVerification{asset, 1, "Waiting for the library"}};
    }
    mutable std::atomic<long> attempts{0};

private:
    const int& prepared_;
    int library_;
};

struct Figures {
    long attempts = 0;
    double cpu = 0;
    long lines = 0;
    std::int32_t left = 0;
};

Figures drain(const fs::path& folder, int arrivals, int library, bool agentOrder) {
    fs::create_directories(folder / "arrivals");
    auto store = std::make_shared<FingerprintStore>(FingerprintStore::databasePath(folder / "db"));
    for (int i = 0; i < arrivals; ++i) {
        const fs::path file = folder / "arrivals" / ("clip-" + std::to_string(i) + ".mp4");
        std::ofstream(file) << i;
        store->enqueueIncomingFile(FileURL(file.string()), std::nullopt, Date::now(), Date::now().addingSeconds(-1));
    }
    int prepared = 0;
    auto check = std::make_shared<PendingUntilPrepared>(prepared, library);
    IncomingQueueProcessor processor(store, check, [] { return IncomingMonitorSettings{true, false, false, false, false}; },
                                     [](const IncomingMonitorSettings&) { return IncomingProcessingPermission{true, true, {}}; });

    logLines = 0;
    const double start = cpuSeconds();
    if (agentOrder) {
        MonitorDrain::Steps steps;
        steps.mayContinue = [] { return true; };
        steps.processPass = [&] { return processor.processPending(1); };
        steps.nextPreparation = [&]() -> std::optional<FileURL> {
            if (prepared >= library) return std::nullopt;
            return FileURL("/library/" + std::to_string(prepared) + ".mp4");
        };
        steps.prepare = [&](const FileURL&) { ++prepared; };
        steps.expeditePending = [&] { store->expeditePendingVerifications(); };
        steps.progressed = [] {};
        std::stop_source stop;
        MonitorDrain::run(steps, stop.get_token());
    } else {
        for (;;) {
            if (processor.processPending(1).processedCount > 0) continue;
            if (prepared < library) {
                ++prepared;
                store->expeditePendingVerifications();
                continue;
            }
            break;
        }
    }
    return {check->attempts, cpuSeconds() - start, logLines, store->pendingQueueCount()};
}

} // namespace

int main(int argc, char** argv) {
    int arrivals = 1000;
    int library = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--arrivals") arrivals = std::atoi(argv[i + 1]);
        if (option == "--prepared") library = std::atoi(argv[i + 1]);
    }
    test::TempDir sandbox("monitor-drain-bench");
    useSandbox(sandbox.path());
    Log::setSink(&countLine);
    std::printf("one drain: %d pending arrivals, %d library files to prepare\n", arrivals, library);
    std::printf("%-10s %12s %12s %12s %14s\n", "order", "attempts", "cpu s", "log lines", "left in queue");
    for (const bool agentOrder : {false, true}) {
        const Figures figures = drain(sandbox / (agentOrder ? "agent" : "per-file"), arrivals, library, agentOrder);
        std::printf("%-10s %12ld %12.2f %12ld %14d\n", agentOrder ? "agent" : "per-file", figures.attempts, figures.cpu,
                    figures.lines, figures.left);
    }
    return 0;
}
