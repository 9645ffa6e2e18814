// Kernels of duplicate matching: the frame score, candidate generation over a library and the
// group assembler on one large group.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/model/matching/KeeperPolicy.hpp"
#include "core/matching/DurationBucketIndex.hpp"
#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/matching/VisualPairMemo.hpp"

namespace veradon {
namespace {

// A picture of some overall brightness with detail around it, as sampled video frames are.
FrameHash randomFrame(double position, std::mt19937_64& random) {
    std::uniform_int_distribution<int> brightness(16, 240);
    std::uniform_int_distribution<int> detail(-40, 40);
    const int level = brightness(random);
    FrameHash frame;
    frame.position = position;
    frame.hash = random();
    frame.lumaMean = static_cast<float>(level);
    frame.lumaVariance = 500;
    frame.grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount);
    for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(std::clamp(level + detail(random), 0, 255));
    return frame;
}

// A copy of a frame with every gray level moved by up to ±noise (a re-encode of the same picture).
FrameHash noisyCopy(const FrameHash& frame, int noise, std::mt19937_64& random) {
    FrameHash copy = frame;
    std::uniform_int_distribution<int> delta(-noise, noise);
    for (auto& byte : *copy.grayBytes) byte = static_cast<std::uint8_t>(std::clamp(int(byte) + delta(random), 0, 255));
    return copy;
}

VisualFingerprint randomFingerprint(std::int64_t samples, double duration, std::mt19937_64& random) {
    VisualFingerprint fingerprint;
    fingerprint.requestedSamples = samples;
    fingerprint.duration = duration;
    for (std::int64_t i = 0; i < samples; ++i)
        fingerprint.frames.push_back(randomFrame(double(i) / double(samples), random));
    return fingerprint;
}

VisualFingerprint noisyFingerprint(const VisualFingerprint& original, int noise, std::mt19937_64& random) {
    VisualFingerprint copy = original;
    for (auto& frame : copy.frames) frame = noisyCopy(frame, noise, random);
    return copy;
}

VideoAsset makeAsset(std::size_t index, double duration, std::int64_t fileSize) {
    VideoAsset asset;
    asset.id = "asset-" + std::to_string(index);
    asset.url = FileURL("/library/folder-" + std::to_string(index % 97) + "/clip-" + std::to_string(index) + ".mov");
    asset.metadata.duration = duration;
    asset.metadata.frameRate = 30;
    asset.metadata.fileSize = fileSize;
    asset.fastFingerprint = VisualFingerprint::empty(duration);
    return asset;
}

void BM_Score48(benchmark::State& state) {
    std::mt19937_64 random(1);
    const auto left = randomFingerprint(48, 120, random);
    const auto right = noisyFingerprint(left, 3, random);
    for (auto _ : state) benchmark::DoNotOptimize(MatchEngine::score(left, right));
}
BENCHMARK(BM_Score48);

// The decision on a re-encoded copy: every frame pair compared, and as every pair is strong, what
// moves in each is compared too.
void BM_Decide48(benchmark::State& state) {
    std::mt19937_64 random(3);
    auto left = makeAsset(0, 120, 1'000'000);
    auto right = makeAsset(1, 120, 900'000);
    left.verificationFingerprint = randomFingerprint(48, 120, random);
    right.verificationFingerprint = noisyFingerprint(*left.verificationFingerprint, 3, random);
    const MatchEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.decide(left, right));
}
BENCHMARK(BM_Decide48);

// The decision on a copy a second shorter: as BM_Decide48, and the samples are read as lying apart
// in time too.
void BM_Decide48OneSecondShorter(benchmark::State& state) {
    std::mt19937_64 random(3);
    auto left = makeAsset(0, 120, 1'000'000);
    auto right = makeAsset(1, 119, 900'000);
    left.verificationFingerprint = randomFingerprint(48, 120, random);
    right.verificationFingerprint = noisyFingerprint(*left.verificationFingerprint, 3, random);
    const MatchEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.decide(left, right));
}
BENCHMARK(BM_Decide48OneSecondShorter);

// The decision on two videos of one still scene whose one-pixel figures go their own ways: every
// frame pair is compared for figures of its own until half of them show some, the most that
// comparison costs a decision.
void BM_Decide48SmallFigures(benchmark::State& state) {
    std::mt19937_64 random(3);
    auto left = makeAsset(0, 120, 1'000'000);
    auto right = makeAsset(1, 120, 900'000);
    const FrameHash scene = randomFrame(0, random);
    // The scene with a figure at `pixel` of frame i, as bright or as dark as can be against it.
    const auto withFigures = [&](std::size_t start, std::size_t step) {
        VisualFingerprint fingerprint = randomFingerprint(48, 120, random);
        for (std::size_t i = 0; i < fingerprint.frames.size(); ++i) {
            FrameHash& frame = fingerprint.frames[i];
            frame.grayBytes = scene.grayBytes;
            auto& level = (*frame.grayBytes)[(start + i * step) % FrameHash::kGrayByteCount];
            level = level < 128 ? 255 : 0;
        }
        return fingerprint;
    };
    left.verificationFingerprint = withFigures(100, 3);
    right.verificationFingerprint = noisyFingerprint(withFigures(700, 5), 3, random);
    const MatchEngine engine;
    MatchKind kind = MatchKind::same;
    for (auto _ : state) {
        const auto decision = engine.decide(left, right);
        kind = decision.kind;
        benchmark::DoNotOptimize(decision);
    }
    state.counters["different"] = kind == MatchKind::different ? 1 : 0;
}
BENCHMARK(BM_Decide48SmallFigures);

// Two unrelated videos: the 0.96 bound stops the score after the first few pairs.
void BM_Score48EarlyExit(benchmark::State& state) {
    std::mt19937_64 random(2);
    const auto left = randomFingerprint(48, 120, random);
    const auto right = randomFingerprint(48, 120, random);
    std::int64_t compared = 0;
    for (auto _ : state) {
        const auto result = MatchEngine::score(left, right, 0.96);
        compared = result.comparedPairs;
        benchmark::DoNotOptimize(result);
    }
    state.counters["comparedPairs"] = double(compared);
}
BENCHMARK(BM_Score48EarlyExit);

// A library of `count` videos: durations spread log-normally around two minutes (3 s to 3 h), each
// with a 24-sample fast fingerprint; one in eight belongs to a set of 2 to 5 re-encodes of one
// video (durations within 0.3 s, pictures within a few gray levels).
std::vector<VideoAsset> syntheticLibrary(std::size_t count) {
    std::mt19937_64 random(42);
    std::lognormal_distribution<double> durations(std::log(120.0), 1.0);
    std::uniform_int_distribution<int> setSize(2, 5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::uniform_int_distribution<std::int64_t> sizes(1'000'000, 4'000'000'000);
    std::vector<VideoAsset> assets;
    assets.reserve(count);
    while (assets.size() < count) {
        const double duration = std::clamp(durations(random), 3.0, 10'800.0);
        auto original = makeAsset(assets.size(), duration, sizes(random));
        original.fastFingerprint = randomFingerprint(24, duration, random);
        const bool lookAlikes = random() % 8 == 0;
        const int copies = lookAlikes ? setSize(random) - 1 : 0;
        const VisualFingerprint base = original.fastFingerprint;
        assets.push_back(std::move(original));
        for (int c = 0; c < copies && assets.size() < count; ++c) {
            const double copyDuration = duration + jitter(random);
            auto copy = makeAsset(assets.size(), copyDuration, sizes(random));
            copy.fastFingerprint = noisyFingerprint(base, 3, random);
            assets.push_back(std::move(copy));
        }
    }
    return assets;
}

void BM_GenerateCandidates(benchmark::State& state) {
    const auto assets = syntheticLibrary(static_cast<std::size_t>(state.range(0)));
    const MatchEngine engine;

    // What the candidate walk sees: the duration-compatible pairs of the bucket window, those of
    // them with fingerprints on both sides, and those whose pictures are compared because their
    // frame brightness alone cannot rule the pair out.
    std::vector<FingerprintSummary> summaries;
    summaries.reserve(assets.size());
    for (const auto& asset : assets) summaries.emplace_back(asset.fastFingerprint);
    std::int64_t offered = 0;
    std::int64_t withFingerprints = 0;
    std::int64_t compared = 0;
    DurationBucketIndex(assets, 1).forEachCandidatePair(&MatchEngine::durationCompatible,
                                                        [&](const VideoAsset& a, const VideoAsset& b) {
                                                            ++offered;
                                                            if (!a.hasFastFingerprint() || !b.hasFastFingerprint())
                                                                return true;
                                                            ++withFingerprints;
                                                            const auto& sa = summaries[std::size_t(&a - assets.data())];
                                                            const auto& sb = summaries[std::size_t(&b - assets.data())];
                                                            if (FingerprintSummary::mayReach(sa, sb, 0.96, 0.75, 0))
                                                                ++compared;
                                                            return true;
                                                        });
    std::size_t candidates = 0;
    for (auto _ : state) {
        const auto list = engine.generateCandidates(assets);
        candidates = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    const double allPairs = double(assets.size()) * double(assets.size() - 1) / 2;
    state.counters["assets"] = double(assets.size());
    state.counters["pairsOffered"] = double(offered);
    state.counters["pairsWithFingerprints"] = double(withFingerprints);
    state.counters["pairsComparedByPicture"] = double(compared);
    state.counters["offeredShareOfAllPairs"] = double(offered) / allPairs;
    state.counters["candidates"] = double(candidates);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GenerateCandidates)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Complexity();

// A library of `count` videos whose durations all lie within a few seconds of one minute, so that
// the duration window holds nearly every pair: each with a 5-sample probe fingerprint, and one in
// eight in a set of 2 to 5 re-encodes of one video that also have their 24-sample fast fingerprints
// (what a rescan sees once the probes have picked the visual candidates).
std::vector<VideoAsset> narrowLibrary(std::size_t count) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> durations(58.0, 62.0);
    std::uniform_int_distribution<int> setSize(2, 5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<VideoAsset> assets;
    assets.reserve(count);
    while (assets.size() < count) {
        const double duration = durations(random);
        const bool lookAlikes = random() % 8 == 0;
        const int members = lookAlikes ? setSize(random) : 1;
        const VisualFingerprint base = randomFingerprint(lookAlikes ? 24 : 5, duration, random);
        for (int m = 0; m < members && assets.size() < count; ++m) {
            const double memberDuration = m == 0 ? duration : duration + jitter(random);
            auto asset = makeAsset(assets.size(), memberDuration, 1'000'000 + std::int64_t(assets.size()));
            asset.fastFingerprint = m == 0 ? base : noisyFingerprint(base, 3, random);
            assets.push_back(std::move(asset));
        }
    }
    return assets;
}

// The probe walk over a narrow window, learning the visual-pair answers for the candidate walk.
void BM_ProbeWalkNarrowWindow(benchmark::State& state) {
    const auto assets = narrowLibrary(static_cast<std::size_t>(state.range(0)));
    const MatchEngine engine;
    std::size_t ids = 0;
    for (auto _ : state) {
        VisualPairMemo memo;
        ids = engine.probeCandidateIDs(assets, &memo).size();
    }
    state.counters["assets"] = double(assets.size());
    state.counters["probeIDs"] = double(ids);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ProbeWalkNarrowWindow)->Arg(2'000)->Arg(6'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

// The candidate walk over the same window with the probe walk's answers.
void BM_CandidateWalkNarrowWindow(benchmark::State& state) {
    const auto assets = narrowLibrary(static_cast<std::size_t>(state.range(0)));
    const MatchEngine engine;
    VisualPairMemo memo;
    (void)engine.probeCandidateIDs(assets, &memo);
    std::size_t candidates = 0;
    for (auto _ : state) candidates = engine.generateCandidates(assets, &memo).size();
    state.counters["assets"] = double(assets.size());
    state.counters["candidates"] = double(candidates);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CandidateWalkNarrowWindow)->Arg(2'000)->Arg(6'000)->Unit(benchmark::kMillisecond)->Complexity();

// One group of 1,000 byte-identical copies with a decision for every pair (what candidate
// generation hands verification for an exact group), or only the star around the largest file.
void assembleThousandCopies(benchmark::State& state, const KeeperPolicy& policy, bool everyPair) {
    const std::size_t count = 1'000;
    std::vector<VideoAsset> assets;
    for (std::size_t i = 0; i < count; ++i) {
        auto asset = makeAsset(i, 60, 500'000'000 + std::int64_t(i % 7));
        asset.metadata.contentModificationDate = Date(700'000'000.0 + double(i % 13));
        assets.push_back(std::move(asset));
    }
    std::vector<MatchDecision> decisions;
    const auto decide = [&](std::size_t i, std::size_t j) {
        MatchDecision d;
        d.id = assets[i].id + "::" + assets[j].id;
        d.leftAssetID = assets[i].id;
        d.rightAssetID = assets[j].id;
        d.kind = MatchKind::exact;
        d.confidence = d.visualScore = d.temporalConsistency = 1;
        decisions.push_back(std::move(d));
    };
    for (std::size_t i = 0; i < (everyPair ? count : 1); ++i) {
        for (std::size_t j = i + 1; j < count; ++j) decide(i, j);
    }
    const GroupAssembler assembler(policy);
    std::size_t members = 0;
    for (auto _ : state) {
        const auto groups = assembler.groups(assets, decisions);
        members = groups.empty() ? 0 : groups.front().assets.size();
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["decisions"] = double(decisions.size());
    state.counters["largestGroup"] = double(members);
}

BENCHMARK_CAPTURE(assembleThousandCopies, everyPairKeepLargest, KeeperPolicy::keepLargest(), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assembleThousandCopies, everyPairSmart, KeeperPolicy::smart(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assembleThousandCopies, starKeepLargest, KeeperPolicy::keepLargest(), false)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veradon

BENCHMARK_MAIN();
