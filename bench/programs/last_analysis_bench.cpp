// Saving and restoring the last completed analysis at 1,000 and 10,000 files (or the counts given),
// in two forms: "full", every asset with a fast fingerprint of 24 frames and a verification
// fingerprint of 48 frames, each frame with its 1024 gray bytes (the largest form a result can
// take), and "result", the assets as a finished scan hands them over (no frame data). Each step
// runs in its own process so that its peak resident memory (getrusage ru_maxrss, the kernel's
// VmHWM) is its own:
//   save      the snapshot is built in memory (figure "before"), then written through the
//             last-analysis writer (streamed encoding, temporary file, rename)
//   restore   decode (4 MiB chunks, streamed parse) and prepare (existence checks of every file,
//             regrouping) as a restore at launch runs them
// Works in a fresh temporary folder (made in the folder given, if any) and removes it.
//   last_analysis_bench [count...] [--folder folder]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPhases.hpp"
#include "app/session/lastanalysis/LastAnalysisRestore.hpp"
#include "app/session/lastanalysis/LastAnalysisWriter.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/base/Elapsed.hpp"
#include "support/FingerprintFixtures.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using Clock = std::chrono::steady_clock;

namespace {

std::filesystem::path fileOf(const std::filesystem::path& folder) {
    return folder / std::string(PersistedAnalysisSnapshot::kFileName);
}

// `count` files in groups of four byte-identical copies, with a star of decisions in each group.
PersistedAnalysisSnapshot snapshotOf(const std::filesystem::path& folder, int count, bool full) {
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    assets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto path = folder / "library" / ("d" + std::to_string(i % 100)) / ("video-" + std::to_string(i) + ".mov");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "video " << i;
        VideoAsset asset;
        asset.id = "asset-" + std::to_string(i);
        asset.url = FileURL(path.string());
        asset.metadata.duration = 600;
        asset.metadata.width = 1920;
        asset.metadata.height = 1080;
        asset.metadata.codec = "h264";
        asset.metadata.frameRate = 29.97;
        asset.metadata.fileSize = 1000 + i;
        asset.metadata.contentModificationDate = Date(700000000.0 + i);
        asset.exactHash = std::string(63, 'e') + std::to_string(i / 4 % 10);
        if (full) {
            asset.fastFingerprint = test::fingerprintOf(24, i);
            asset.verificationFingerprint = test::fingerprintOf(48, i);
        } else {
            asset.fastFingerprint = VisualFingerprint::empty(asset.metadata.duration);
        }
        if (i % 4 != 0) {
            MatchDecision decision;
            decision.leftAssetID = "asset-" + std::to_string(i - i % 4);
            decision.rightAssetID = asset.id;
            decision.id = decision.leftAssetID + "::" + decision.rightAssetID;
            decision.kind = MatchKind::exact;
            decision.confidence = 1;
            decision.explanation = "Byte-identical files";
            decisions.push_back(std::move(decision));
        }
        assets.push_back(std::move(asset));
    }
    PersistedAnalysisSnapshot snapshot;
    snapshot.assets = std::make_shared<const std::vector<VideoAsset>>(std::move(assets));
    snapshot.decisions = std::make_shared<const std::vector<MatchDecision>>(std::move(decisions));
    snapshot.progress.discoveredVideos = count;
    snapshot.completedAt = Date::now();
    snapshot.appVersion = "bench";
    return snapshot;
}

void savePhase(const std::filesystem::path& folder, int count, const std::string& form) {
    PersistedAnalysisSnapshot snapshot = snapshotOf(folder, count, form == "full");
    const double before = bench::peakMiB();
    const auto writer = std::make_shared<LastAnalysisWriter>([&] { return fileOf(folder); });
    const auto start = Clock::now();
    std::optional<std::string> failure;
    writer->save(std::move(snapshot), [&](std::optional<std::string> f) { failure = std::move(f); });
    writer->waitUntilIdle();
    if (failure) throw std::runtime_error(*failure);
    std::printf("%-6s save    %6d assets: %7.1f MB written in %6.2f s; peak %5.0f MiB (%5.0f MiB with the snapshot in memory)\n",
                form.c_str(), count, static_cast<double>(std::filesystem::file_size(fileOf(folder))) / 1e6, secondsSince(start), bench::peakMiB(),
                before);
}

void restorePhase(const std::filesystem::path& folder, int count, const std::string& form) {
    const double before = bench::peakMiB();
    auto start = Clock::now();
    std::int64_t units = 0;
    const LastAnalysisRestore::ReportUnits report = [&](std::int64_t completed) { units = completed; };
    PersistedAnalysisSnapshot snapshot = LastAnalysisRestore::decode(fileOf(folder), report, [] {});
    const double decodeSeconds = secondsSince(start);
    const double afterDecode = bench::peakMiB();
    start = Clock::now();
    const auto result = LastAnalysisRestore::prepare(std::move(snapshot), {}, ResultPrecision::allVisual,
                                                     AppSettingsSnapshot{}.keeperPolicy(), report);
    std::printf("%-6s restore %6d assets: decode %6.2f s (peak %5.0f MiB); check and regroup %6.2f s, %zu groups, units %lld; "
                "peak %5.0f MiB (%3.0f MiB before)\n",
                form.c_str(), count, decodeSeconds, afterDecode, secondsSince(start), result ? result->groups->size() : 0,
                static_cast<long long>(units), bench::peakMiB(), before);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--phase") {
        const std::string phase = argv[2];
        try {
            if (phase == "save") savePhase(argv[3], std::atoi(argv[4]), argv[5]);
            else if (phase == "restore") restorePhase(argv[3], std::atoi(argv[4]), argv[5]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s failed: %s\n", phase.c_str(), error.what());
            return 1;
        }
        std::fflush(stdout);
        return 0;
    }
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--folder" && i + 1 < argc) {
            test::setSandboxRoot(argv[++i]);
        } else {
            counts.push_back(std::atoi(argv[i]));
        }
    }
    if (counts.empty()) counts = {1000, 10000};
    int failures = 0;
    for (const char* form : {"result", "full"}) {
        for (const int count : counts) {
            const test::TempDir folder("last-analysis-bench");
            for (const char* phase : {"save", "restore"}) failures += bench::runPhase(phase, {folder.path().string(), std::to_string(count), form}) != 0;
        }
    }
    return failures == 0 ? 0 : 1;
}
