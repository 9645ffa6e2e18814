// The review window's work per keystroke over 1,000 folders holding 10,000 incoming duplicates (one
// library match each): filtering by the typed text, repairing the selection, and the folder rows'
// count texts for what the filter left. Each needle is one step of typing "clip 4217".

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/presenters/review/IncomingReviewSelection.hpp"
#include "app/presenters/review/IncomingReviewTexts.hpp"

using namespace veradon;

namespace {

constexpr int kFolders = 1'000;
constexpr int kEventsPerFolder = 10;

std::vector<IncomingDirectoryGroup> makeGroups() {
    std::vector<IncomingDirectoryGroup> groups;
    for (int f = 0; f < kFolders; ++f) {
        IncomingDirectoryGroup group;
        group.folderPath = "/home/me/Downloads/batch " + std::to_string(f);
        for (int e = 0; e < kEventsPerFolder; ++e) {
            // Numbers run on across folders, so each clip name occurs once: folder 421, event 7
            // gives "clip 4217", the full text typed below.
            const int n = f * kEventsPerFolder + e;
            IncomingDuplicateEvent event;
            event.id = "event-" + std::to_string(n);
            event.newAsset.id = "new-" + std::to_string(n);
            event.newAsset.url = FileURL(group.folderPath + "/clip " + std::to_string(n) + ".mp4");
            event.newAsset.metadata.fileSize = 1'000'000 + n;
            VideoAsset matched;
            matched.id = "lib-" + std::to_string(n);
            // Library files are called "Take", so a needle that begins with "clip" can't be found
            // in their paths, only in the incoming ones.
            matched.url = FileURL("/home/me/Videos/Library " + std::to_string(n % 37) + "/Take " + std::to_string(n) + ".mov");
            event.matchedAssets.push_back(matched);
            group.events.push_back(std::move(event));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

const std::vector<IncomingDirectoryGroup>& groups() {
    static const auto all = makeGroups();
    return all;
}

void BM_FilterAndRepairPerKeystroke(benchmark::State& state) {
    const std::string typed = "clip 4217";
    // The argument is the number of characters typed: 0 gives an empty needle, 6 gives "clip 4"
    // and 9 the whole text.
    const std::string needle = typed.substr(0, static_cast<std::size_t>(state.range(0)));
    // Selects the last event of the last folder. Its name, "clip 9999", contains the needle up to
    // length 5 and no longer from length 6 on, so the runs cover a selection that still matches
    // and one that doesn't.
    IncomingReviewSelection selection{"/home/me/Downloads/batch 999", "event-9999"};
    for (auto _ : state) {
        auto shown = IncomingReviewSelection::filtered(groups(), needle);
        // Repair works on a copy, so each iteration starts from the same selection and not from
        // one already repaired.
        IncomingReviewSelection repaired = selection;
        repaired.repair(shown);
        benchmark::DoNotOptimize(repaired);
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetLabel("needle \"" + needle + "\"");
}
BENCHMARK(BM_FilterAndRepairPerKeystroke)->DenseRange(0, 9, 1)->Unit(benchmark::kMillisecond);

// Covers all 1,000 folders unfiltered. Adding up the lengths makes the result depend on every
// text, so no call can be dropped as unused.
void BM_FolderRowTextsForAllFolders(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t length = 0;
        for (const auto& group : groups()) length += incoming_review_texts::directoryRowDetail(group).size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_FolderRowTextsForAllFolders)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
