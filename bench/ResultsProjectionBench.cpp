// The results screen's projection at 20,000 groups of three copies: the off-main build for each
// sort order and for a search, how quickly a running build stops once its request is superseded,
// and the main-thread time to apply a finished projection to the group list (rows kept and only
// their values changed, rows removed by a filter, and a plain model reset for comparison).

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractListModel>

#include "app/cleanup/CleanupResultsProjection.hpp"
#include "app/models/ProjectionGroupListModel.hpp"

using namespace veradon;

namespace {

constexpr int kGroups = 20'000;
constexpr int kCopies = 3;

CleanupResultsProjectionInput makeInput() {
    CleanupResultsProjectionInput input;
    std::mt19937 random(11);
    for (int g = 0; g < kGroups; ++g) {
        MatchGroup group;
        group.id = "group-" + std::to_string(g);
        for (int c = 0; c < kCopies; ++c) {
            VideoAsset asset;
            asset.id = group.id + "-" + std::to_string(c);
            asset.url = FileURL("/videos/shelf " + std::to_string(random() % 40) + "/folder " +
                                std::to_string(random() % 500) + "/clip " + std::to_string(g) + "-" +
                                std::to_string(c) + ".mov");
            asset.metadata.width = c == 0 ? 3840 : 1920;
            asset.metadata.height = c == 0 ? 2160 : 1080;
            asset.metadata.codec = c == 2 ? "hevc" : "h264";
            asset.metadata.bitrate = 1e6 * static_cast<double>(1 + random() % 20);
            asset.metadata.fileSize = static_cast<std::int64_t>(1'000'000 + random() % 9'000'000);
            group.assets.push_back(asset);
            if (c > 0 && random() % 3 == 0) input.selectedAssetIDs.insert(asset.id);
        }
        for (int c = 1; c < kCopies; ++c) {
            MatchDecision d;
            d.leftAssetID = group.assets[0].id;
            d.rightAssetID = group.assets[static_cast<std::size_t>(c)].id;
            d.id = d.leftAssetID + "::" + d.rightAssetID;
            d.kind = MatchKind::same;
            d.confidence = 0.9;
            group.decisions.push_back(d);
        }
        group.suggestedKeepAssetID = group.assets[0].id;
        input.groups.push_back(std::move(group));
    }
    input.affectedAssetIDs = input.selectedAssetIDs;
    return input;
}

const CleanupResultsProjectionInput& sharedInput() {
    static const CleanupResultsProjectionInput input = makeInput();
    return input;
}

void BM_ProjectionBuild(benchmark::State& state) {
    CleanupResultsProjectionInput input = sharedInput();
    input.sort = cleanup_sort::allCases[static_cast<std::size_t>(state.range(0))];
    input.query = state.range(1) ? "clip 1" : "";
    std::size_t shown = 0;
    for (auto _ : state) {
        auto projection = CleanupResultsProjection::build(input);
        shown = projection->groups.size();
        benchmark::DoNotOptimize(projection);
    }
    state.SetLabel(std::string(cleanup_sort::rawValue(input.sort)) + (state.range(1) ? ", search" : ""));
    state.counters["groupsShown"] = static_cast<double>(shown);
}
BENCHMARK(BM_ProjectionBuild)
    ->ArgsProduct({{0, 1, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A build is stopped after `state.range(0)` percent of a full build's time. The iteration time is the
// time from the stop request to the check that notices it; the time until the build has returned
// (its partial copies freed, on the build's own thread) is reported as `worstReturnMs`.
void BM_ProjectionCancellationLatency(benchmark::State& state) {
    const CleanupResultsProjectionInput& input = sharedInput();
    const auto fullStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CleanupResultsProjection::build(input));
    const auto full = std::chrono::steady_clock::now() - fullStart;
    const auto delay = full * state.range(0) / 100;
    double worstNotice = 0;
    double worstReturn = 0;
    for (auto _ : state) {
        std::stop_source stop;
        std::chrono::steady_clock::time_point noticed;
        std::chrono::steady_clock::time_point returned;
        bool cancelled = false;
        std::thread build([&] {
            cancelled = !CleanupResultsProjection::build(input, [&] {
                                if (!stop.stop_requested()) return false;
                                noticed = std::chrono::steady_clock::now();
                                return true;
                            }).has_value();
            returned = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(delay);
        const auto requested = std::chrono::steady_clock::now();
        stop.request_stop();
        build.join();
        if (!cancelled) {
            state.SkipWithError("the build finished before the stop request");
            break;
        }
        const double notice = std::chrono::duration<double>(noticed - requested).count();
        state.SetIterationTime(std::max(notice, 0.0));
        worstNotice = std::max(worstNotice, notice);
        worstReturn = std::max(worstReturn, std::chrono::duration<double>(returned - requested).count());
    }
    // The longest stretch of the build between two cancellation checks bounds the latency.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    int checkIndex = 0;
    int longestAt = 0;
    CleanupResultsProjection::build(input, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last > longest) {
            longest = now - last;
            longestAt = checkIndex;
        }
        last = now;
        ++checkIndex;
        return false;
    });
    state.counters["fullBuildMs"] = std::chrono::duration<double, std::milli>(full).count();
    state.counters["worstNoticeMs"] = worstNotice * 1000;
    state.counters["worstReturnMs"] = worstReturn * 1000;
    state.counters["longestUncheckedMs"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["longestBeforeCheck"] = longestAt;
}
BENCHMARK(BM_ProjectionCancellationLatency)->Arg(10)->Arg(30)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

using Projection = std::shared_ptr<const CleanupResultsProjection>;

Projection project(const CleanupResultsProjectionInput& input) {
    return std::make_shared<const CleanupResultsProjection>(*CleanupResultsProjection::build(input));
}

// A selection change: the same groups in the same order, new counts. The list keeps its rows.
void BM_ApplyProjectionSameRows(benchmark::State& state) {
    CleanupResultsProjectionInput other = sharedInput();
    other.selectedAssetIDs.clear();
    const Projection projections[] = {project(sharedInput()), project(other)};
    ProjectionGroupListModel model;
    model.setProjection(projections[0]);
    int dataChanges = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++dataChanges; });
    std::size_t next = 1;
    for (auto _ : state) {
        model.setProjection(projections[next]);
        next ^= 1U;
    }
    state.counters["rows"] = model.rowCount();
    state.counters["dataChangedPerApply"] = static_cast<double>(dataChanges) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ApplyProjectionSameRows)->Unit(benchmark::kMillisecond);

// A search that hides most groups and then is cleared: rows removed and inserted.
void BM_ApplyProjectionFilteredRows(benchmark::State& state) {
    CleanupResultsProjectionInput filtered = sharedInput();
    filtered.query = "clip 1";
    const Projection projections[] = {project(sharedInput()), project(filtered)};
    ProjectionGroupListModel model;
    model.setProjection(projections[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        model.setProjection(projections[next]);
        next ^= 1U;
    }
    state.counters["rowsAll"] = static_cast<double>(projections[0]->groups.size());
    state.counters["rowsFiltered"] = static_cast<double>(projections[1]->groups.size());
}
BENCHMARK(BM_ApplyProjectionFilteredRows)->Unit(benchmark::kMillisecond);

// For comparison: a model that resets on every projection (what a list would do without row
// identities; a view then rebuilds every delegate and loses its scroll position).
class ResettingGroupModel final : public QAbstractListModel {
public:
    void setProjection(Projection projection) {
        beginResetModel();
        projection_ = std::move(projection);
        endResetModel();
    }
    int rowCount(const QModelIndex& = QModelIndex()) const override {
        return projection_ ? static_cast<int>(projection_->groups.size()) : 0;
    }
    QVariant data(const QModelIndex& index, int) const override {
        return QString::fromStdString(projection_->groups[static_cast<std::size_t>(index.row())].id);
    }

private:
    Projection projection_;
};

void BM_ApplyProjectionReset(benchmark::State& state) {
    CleanupResultsProjectionInput other = sharedInput();
    other.selectedAssetIDs.clear();
    const Projection projections[] = {project(sharedInput()), project(other)};
    ResettingGroupModel model;
    model.setProjection(projections[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        model.setProjection(projections[next]);
        next ^= 1U;
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_ApplyProjectionReset)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
