// Cleanup planning over a large result: Smart Select, the cleanup plan, the result rows and the
// folder candidates for 10,000 groups of three copies (one shared path resolver per run, as the
// scan session model runs them), and the results projection for each sort order.
//
// The files live in a temporary tree (small files, created once), so path normalization resolves
// real folders. The counters report, for one run, the distinct paths resolved, the system calls
// made for them (lstat, and realpath for links) and the path lookups: each distinct path is
// resolved once per run, however often it is compared.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/cleanup/CleanupResultsProjection.hpp"
#include "app/cleanup/CleanupPlanner.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// With three copies each, this makes 30,000 one-byte files, about 100 in each of the 300 folders.
constexpr int kGroups = 10'000;
constexpr int kCopies = 3;
constexpr int kFolders = 300;

// root is declared first, so the temporary tree exists before the constructor body writes into it,
// and as the first member it is also destroyed last.
struct Result {
    test::TempDir root{"veradon-cleanup-bench"};
    std::vector<MatchGroup> groups;
    std::vector<VideoAsset> allAssets;
    std::vector<std::string> rootPaths;
    std::set<std::string> protectedFolders;
    std::set<std::string> selectedFolders;

    Result() {
        const std::filesystem::path library = root / "library";
        std::vector<std::filesystem::path> folders;
        // The modulo spreads 300 folders over 12 shelves, 25 in each: folder 13 lies in shelf 1,
        // as does folder 25.
        for (int i = 0; i < kFolders; ++i) {
            folders.push_back(library / ("shelf " + std::to_string(i % 12)) / ("folder " + std::to_string(i)));
            std::filesystem::create_directories(folders.back());
        }
        rootPaths = {library.string()};
        // The steps pick folders 0, 37, 74, 111 and 148 here and 1, 14, 27 up to 248 below, so no
        // folder is both protected and selected. The highest index is 248, so kFolders must stay
        // above that.
        for (int i = 0; i < 5; ++i) protectedFolders.insert(folders[static_cast<std::size_t>(i * 37)].string());
        for (int i = 0; i < 20; ++i) selectedFolders.insert(folders[static_cast<std::size_t>(i * 13 + 1)].string());

        // A fixed seed, with plain modulo instead of library distributions, gives the same data on
        // every run and standard library. Each draw shifts all later ones, so adding or reordering
        // one changes the whole result set.
        std::mt19937 random(7);
        const MatchKind kinds[] = {MatchKind::exact, MatchKind::same, MatchKind::probable};
        for (int g = 0; g < kGroups; ++g) {
            MatchGroup group;
            group.id = "group-" + std::to_string(g);
            for (int c = 0; c < kCopies; ++c) {
                const auto& folder = folders[random() % folders.size()];
                // Group and copy number make the name unique (group 12, copy 1 is "clip
                // 12-1.mov"), so copies that draw the same folder don't overwrite each other.
                const std::string name = "clip " + std::to_string(g) + "-" + std::to_string(c) + ".mov";
                // The file exists so that its path can be resolved on disk. Its single byte has
                // nothing to do with the file size set in the metadata below.
                std::ofstream(folder / name).put('x');
                VideoAsset asset;
                asset.id = group.id + "-" + std::to_string(c);
                asset.url = FileURL((folder / name).string());
                // Copy 0 is the only 4K one, while bitrate, size and date are random, so the
                // copies differ in several ways at once.
                asset.metadata.width = (c == 0 ? 3840 : 1920);
                asset.metadata.height = (c == 0 ? 2160 : 1080);
                asset.metadata.codec = c == 2 ? "hevc" : "h264";
                asset.metadata.frameRate = 30;
                asset.metadata.bitrate = 1e6 * static_cast<double>(1 + random() % 20);
                asset.metadata.fileSize = static_cast<std::int64_t>(1'000'000 + random() % 9'000'000);
                asset.metadata.contentModificationDate = Date(static_cast<double>(random() % 1'000'000));
                // About one asset in twenty carries a tag.
                if (random() % 20 == 0) asset.finderTags.push_back(FinderTag{"Keep", FinderTagColor::red});
                group.assets.push_back(asset);
                allAssets.push_back(asset);
            }
            // Decisions form a star around copy 0: group-5-0 is paired with group-5-1 and with
            // group-5-2, but those two have no decision between them.
            for (int c = 1; c < kCopies; ++c) {
                MatchDecision d;
                d.leftAssetID = group.assets[0].id;
                d.rightAssetID = group.assets[static_cast<std::size_t>(c)].id;
                d.id = d.leftAssetID + "::" + d.rightAssetID;
                d.kind = kinds[random() % 3];
                // Gives 0.8 up to 0.998, as the draw ends at 99.
                d.confidence = 0.8 + 0.2 * static_cast<double>(random() % 100) / 100.0;
                group.decisions.push_back(d);
            }
            // Needs the finished assets and decisions, so it comes after both loops and before the
            // group is moved away.
            group.suggestedKeepAssetID = KeeperPolicy::smart().suggestedKeepAssetID(group.assets, group.decisions);
            groups.push_back(std::move(group));
        }
    }
};

// Built on the first call and shared from then on. The benchmarks here call it ahead of their
// timed loop, which keeps the creation of the files out of the measured time.
const Result& result() {
    static const Result instance;
    return instance;
}

const CleanupPlanner::SmartSelectOptions kOptions{false, false};

void CleanupRun(benchmark::State& state) {
    const Result& r = result();
    std::int64_t resolutions = 0;
    std::int64_t systemCalls = 0;
    std::int64_t lookups = 0;
    for (auto _ : state) {
        // Made inside the loop so that every iteration starts without resolved paths; one kept
        // across iterations would make the later ones cheaper.
        CleanupPathResolver paths;
        const SmartSelectionReport report =
            CleanupPlanner::smartSelectionReport(r.groups, r.protectedFolders, KeeperPolicy::smart(), {}, kOptions, &paths);
        // The plan, the rows and the folder candidates all take the selection from the report, so
        // Smart Select has to run first.
        const CleanupPlan plan =
            CleanupPlanner::cleanupPlan(r.groups, report.selectedAssetIDs, r.selectedFolders, r.protectedFolders, &paths);
        // Takes no resolver, so the path counters don't include this step.
        const auto rows = CleanupPlanner::rows(r.groups, report.selectedAssetIDs, r.protectedFolders);
        const auto folders = CleanupPlanner::folderCandidates(r.allAssets, r.groups, report.selectedAssetIDs, r.rootPaths, &paths);
        benchmark::DoNotOptimize(plan);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(folders);
        // Assigned, not summed, so the counters show the last iteration and don't grow with the
        // number of iterations.
        resolutions = paths.resolutionCount();
        systemCalls = paths.systemCallCount();
        lookups = paths.lookupCount();
    }
    state.counters["pathsResolvedPerRun"] = static_cast<double>(resolutions);
    state.counters["syscallsPerRun"] = static_cast<double>(systemCalls);
    state.counters["pathLookupsPerRun"] = static_cast<double>(lookups);
    state.counters["files"] = static_cast<double>(r.allAssets.size());
}
BENCHMARK(CleanupRun)->Unit(benchmark::kMillisecond);

// One stage alone, with its own resolver.
template <int Stage>
void CleanupStage(benchmark::State& state) {
    const Result& r = result();
    // Serves only the selection that the later stages take as input. Keeping it apart from the
    // timed resolver leaves its lookups out of the reported system calls.
    CleanupPathResolver warm;
    const SmartSelectionReport selected =
        CleanupPlanner::smartSelectionReport(r.groups, r.protectedFolders, KeeperPolicy::smart(), {}, kOptions, &warm);
    std::int64_t systemCalls = 0;
    for (auto _ : state) {
        // Each stage starts with a fresh resolver and so pays for paths that an earlier stage
        // would already have resolved in CleanupRun. The stage times therefore need not add up to
        // the time of the full run.
        CleanupPathResolver paths;
        // The stage is chosen at compile time, so the timed loop holds no branch for it. Any
        // number other than 0, 1 or 2 runs the folder candidates.
        if constexpr (Stage == 0) {
            benchmark::DoNotOptimize(
                CleanupPlanner::smartSelectionReport(r.groups, r.protectedFolders, KeeperPolicy::smart(), {}, kOptions, &paths));
        } else if constexpr (Stage == 1) {
            benchmark::DoNotOptimize(
                CleanupPlanner::cleanupPlan(r.groups, selected.selectedAssetIDs, r.selectedFolders, r.protectedFolders, &paths));
        } else if constexpr (Stage == 2) {
            benchmark::DoNotOptimize(CleanupPlanner::rows(r.groups, selected.selectedAssetIDs, r.protectedFolders));
        } else {
            benchmark::DoNotOptimize(
                CleanupPlanner::folderCandidates(r.allAssets, r.groups, selected.selectedAssetIDs, r.rootPaths, &paths));
        }
        systemCalls = paths.systemCallCount();
    }
    state.counters["syscallsPerRun"] = static_cast<double>(systemCalls);
}
BENCHMARK(CleanupStage<0>)->Name("SmartSelect")->Unit(benchmark::kMillisecond);
BENCHMARK(CleanupStage<1>)->Name("CleanupPlan")->Unit(benchmark::kMillisecond);
BENCHMARK(CleanupStage<2>)->Name("ResultRows")->Unit(benchmark::kMillisecond);
BENCHMARK(CleanupStage<3>)->Name("FolderCandidates")->Unit(benchmark::kMillisecond);

// The whole input is prepared before the loop, so only the build of the projection is timed.
void Projection(benchmark::State& state) {
    const Result& r = result();
    const auto sort = cleanup_sort::allCases[static_cast<std::size_t>(state.range(0))];
    CleanupPathResolver paths;
    const SmartSelectionReport report =
        CleanupPlanner::smartSelectionReport(r.groups, r.protectedFolders, KeeperPolicy::smart(), {}, kOptions, &paths);
    CleanupResultsProjectionInput input;
    input.groups = r.groups;
    input.folderCandidates = CleanupPlanner::folderCandidates(r.allAssets, r.groups, report.selectedAssetIDs, r.rootPaths, &paths);
    input.bundleSummaries = CleanupPlanner::bundleSummaries(r.groups, report.selectedAssetIDs);
    input.selectedAssetIDs = report.selectedAssetIDs;
    // Unlike in CleanupRun, no selected folders are passed, so the affected assets follow from the
    // selected assets alone.
    input.affectedAssetIDs = CleanupPlanner::cleanupPlan(r.groups, report.selectedAssetIDs, {}, r.protectedFolders, &paths).affectedAssetIDs;
    input.sort = sort;
    for (auto _ : state) benchmark::DoNotOptimize(CleanupResultsProjection::build(input));
    state.SetLabel(std::string(cleanup_sort::rawValue(sort)));
}
// Both ends are included, which gives seven runs. The argument indexes cleanup_sort::allCases
// directly, so the upper bound must stay below its size.
BENCHMARK(Projection)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// Only groups and query are set; the other inputs keep their defaults. With case ignored, "clip
// 99" occurs in the names of groups 99, 990 to 999 and 9900 to 9999, which is 111 groups or 333
// files.
void ProjectionSearch(benchmark::State& state) {
    const Result& r = result();
    CleanupResultsProjectionInput input;
    input.groups = r.groups;
    input.query = "CLIP 99";
    for (auto _ : state) benchmark::DoNotOptimize(CleanupResultsProjection::build(input));
}
BENCHMARK(ProjectionSearch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
