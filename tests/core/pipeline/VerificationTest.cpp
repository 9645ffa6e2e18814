// Verification over a fake scanner: the fingerprint cache, failures, precision, ignored groups,
// cancellation, and byte-identical copies that share their twin's fingerprint.

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PipelineHarness.hpp"
#include "support/Waiting.hpp"
#include "core/pipeline/VerificationFingerprintCache.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "platform/media/MediaError.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"

namespace veradon {
namespace {

using test::describe;
using test::FakeOperation;
using test::PipelineHarness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Verification input over the harness's files: every file's asset and the pairs given by id.
ScanCandidateResult candidatesOf(const test::FakeVideoScanner& scanner,
                                 const std::vector<std::pair<std::string, std::string>>& pairs) {
    ScanCandidateResult input;
    for (const auto& f : scanner.files) input.assetsByID.emplace(f.asset.id, f.asset);
    for (const auto& [l, r] : pairs) input.candidates.push_back({l, r, "test"});
    input.progress.phase = ScanPhase::findDuplicates;
    return input;
}

ScanResult verify(PipelineHarness& h, const ScanCandidateResult& input, const ScanSession& session = {}) {
    return h.onScanThread([&](ScanPipeline& p) { return p.verifyMatches(input, session, h.handler(), h.pauseWait()); });
}

TEST(VerificationFingerprintCache, EvictsTheLeastRecentlyUsed) {
    VerificationFingerprintCache cache(3);
    for (const std::string key : {"a", "b", "c"}) cache.insert(VisualFingerprint::empty(1), key);
    EXPECT_TRUE(cache.value("a").has_value()); // a becomes the most recent
    EXPECT_FALSE(cache.value("zz").has_value());
    cache.insert(VisualFingerprint::empty(2), "d");
    EXPECT_THAT(cache.order(), ElementsAre("c", "a", "d"));
    cache.insert(VisualFingerprint::empty(3), "c"); // replacing refreshes
    EXPECT_THAT(cache.order(), ElementsAre("a", "d", "c"));
    EXPECT_EQ(cache.value("c")->duration, 3);
    EXPECT_EQ(cache.size(), 3u);
}

TEST(Verification, SharedAssetComesFromTheCacheWithoutEvents) {
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "X");
    h.scanner.add("b", "b.mov", 60, 200, "X");
    h.scanner.add("c", "c.mov", 60, 300, "Y");
    const ScanResult result = verify(h, candidatesOf(h.scanner, {{"a", "b"}, {"a", "c"}}));

    EXPECT_THAT(h.lines(), ElementsAre("phaseStarted: verifyMatches", "progress: a.mov", "progress: a.mov",
                                       "progress: b.mov", "progress: b.mov", "pairVerified: a+b",
                                       "progress: Verifying pairs", "progress: c.mov", "progress: c.mov",
                                       "pairVerified: a+c", "progress: Verifying pairs", "groupBuilt: 2",
                                       "progress: Built duplicate groups", "phaseFinished: verifyMatches"));
    EXPECT_EQ(h.events[0].progress()->currentFile, "Preparing verification");
    EXPECT_EQ(h.events[0].progress()->verificationAssetVideos, 3);
    EXPECT_EQ(h.events[1].progress()->activeFiles, std::vector<std::string>{"a.mov"});
    EXPECT_FALSE(h.events[2].progress()->activeFiles.has_value());
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification, "a"), 1);
    EXPECT_EQ(result.progress.verificationAssetsPrepared, 3);
    ASSERT_EQ(result.decisions.size(), 2u);
    EXPECT_EQ(result.decisions[0].kind, MatchKind::same);
    EXPECT_EQ(result.decisions[1].kind, MatchKind::different);
    EXPECT_EQ(result.progress.probableGroups, 1);
    for (const auto& asset : result.assets) EXPECT_FALSE(asset.verificationFingerprint.has_value());
}

// Pairs are verified cluster by cluster, and the cache holds a whole cluster: every fingerprint is
// made once, however the pairs were listed.
TEST(Verification, EachFingerprintOfAClusterIsMadeOnce) {
    {
        // a9–a1 comes last in the list, after eight other assets went through the cache.
        PipelineHarness h;
        for (int i = 1; i <= 9; ++i) h.scanner.add("a" + std::to_string(i), std::to_string(i) + ".mov", 60, i, "C" + std::to_string(i));
        const ScanResult result =
            verify(h, candidatesOf(h.scanner, {{"a1", "a2"}, {"a3", "a4"}, {"a5", "a6"}, {"a7", "a8"}, {"a9", "a1"}}));
        EXPECT_EQ(h.scanner.calls(FakeOperation::verification, "a1"), 1);
        EXPECT_EQ(h.scanner.calls(FakeOperation::verification), 9);
        EXPECT_EQ(result.progress.verificationAssetsPrepared, 9);
        EXPECT_EQ(result.progress.verificationAssetVideos, 9);
        EXPECT_EQ(result.decisions.size(), 5u);
    }
    for (const int size : {12, 40}) {
        // A cluster of look-alikes, every pair listed: more fingerprints than the base cache holds.
        PipelineHarness h;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < size; ++i) h.scanner.add("c" + std::to_string(i), std::to_string(i) + ".mov", 60, 100 + i, "X");
        for (int i = 0; i < size; ++i) {
            for (int j = i + 1; j < size; ++j) pairs.emplace_back("c" + std::to_string(i), "c" + std::to_string(j));
        }
        const ScanResult result = verify(h, candidatesOf(h.scanner, pairs));
        EXPECT_EQ(h.scanner.calls(FakeOperation::verification), size) << size;
        EXPECT_EQ(result.decisions.size(), pairs.size()) << size;
        ASSERT_EQ(result.groups.size(), 1u) << size;
        EXPECT_EQ(result.groups[0].assets.size(), static_cast<std::size_t>(size)) << size;
    }
}

// Clusters of two copies each, "a<i>" and "b<i>" of content "C<i>", and their pairs in order.
std::vector<std::pair<std::string, std::string>> addCopyPairs(PipelineHarness& h, int clusters) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < clusters; ++i) {
        const std::string n = std::to_string(i);
        h.scanner.add("a" + n, "a" + n + ".mov", 60 + i, 100 + i, "C" + n);
        h.scanner.add("b" + n, "b" + n + ".mov", 60 + i, 500 + i, "C" + n);
        pairs.emplace_back("a" + n, "b" + n);
    }
    return pairs;
}

// The run's events begin as if each pair's two files were made when the pair came, one after the
// other, and the pair decided at once.
void expectPairByPairEvents(const PipelineHarness& h, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> expected{"phaseStarted: verifyMatches"};
    for (const auto& [a, b] : pairs) {
        for (const std::string& line : {"progress: " + a + ".mov", "progress: " + a + ".mov", "progress: " + b + ".mov",
                                       "progress: " + b + ".mov", "pairVerified: " + a + "+" + b,
                                       std::string("progress: Verifying pairs")}) {
            expected.push_back(line);
        }
    }
    const auto lines = h.lines();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

// The files of later clusters are made on the worker threads while earlier pairs wait for theirs,
// yet the events come as if each file were made when its pair needs it, one file after another.
TEST(Verification, LaterClustersArePreparedOnTheWorkerThreadsWithEventsInPairOrder) {
    PipelineHarness h;
    constexpr int clusters = 6;
    const auto pairs = addCopyPairs(h, clusters);
    const int workers = static_cast<int>(ScanWorkloadPolicy::visualWorkerCount(2 * clusters));
    h.scanner.holdUntilConcurrent = {{FakeOperation::verification, workers}};
    const ScanResult result = verify(h, candidatesOf(h.scanner, pairs));

    EXPECT_EQ(h.scanner.maxConcurrent(FakeOperation::verification), workers);
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification), 2 * clusters) << "each file made once";
    expectPairByPairEvents(h, pairs);
    EXPECT_EQ(result.progress.verificationAssetsPrepared, 2 * clusters);
    EXPECT_EQ(result.groups.size(), static_cast<std::size_t>(clusters));
}

// Fingerprints are made only a bounded stretch ahead of the pairs that need them, however many
// clusters follow.
TEST(Verification, FingerprintsAreMadeABoundedStretchAheadOfTheirPairs) {
    PipelineHarness h;
    constexpr int clusters = 60;
    const auto pairs = addCopyPairs(h, clusters);
    constexpr int bound = static_cast<int>(ScanPipeline::kVerificationPreparedAhead);
    // The first pair waits for its right file until the other workers made the files ahead.
    const int workers = static_cast<int>(ScanWorkloadPolicy::visualWorkerCount(2 * clusters));
    h.scanner.onOperation = [&](FakeOperation, const VideoAsset& asset) {
        if (asset.id == "b0" && workers > 1) {
            ASSERT_TRUE(test::pollUntil([&] { return h.scanner.calls(FakeOperation::verification) >= bound; }));
        }
    };
    // The scan comes to the gate once a pair, before it asks for the pair's two files.
    int taken = 0;
    int mostAhead = 0;
    h.onPauseGate = [&] {
        mostAhead = std::max(mostAhead, h.scanner.calls(FakeOperation::verification) - 2 * taken);
        ++taken;
    };
    const ScanResult result = verify(h, candidatesOf(h.scanner, pairs));

    EXPECT_EQ(taken, clusters);
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification), 2 * clusters);
    if (workers > 1) {
        EXPECT_GE(mostAhead, bound - 2) << "later clusters are made ahead";
    }
    EXPECT_LE(mostAhead, bound);
    EXPECT_EQ(result.groups.size(), static_cast<std::size_t>(clusters));
}

// Pairs are decided several at once on worker threads, slow decisions (copies compared picture by
// picture) beside quick ones (lengths too far apart to compare), yet the decisions and the events
// come in pair order, each event with the count of visible matches as it stood after its pair.
TEST(Verification, PairsDecidedTogetherComeOutInPairOrder) {
    PipelineHarness h;
    constexpr int clusters = 24;
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto slow = [](int i) { return i % 4 == 0; };
    for (int i = 0; i < clusters; ++i) {
        const std::string n = std::to_string(i);
        h.scanner.add("a" + n, "a" + n + ".mov", 60, 100 + i, "C" + n);
        h.scanner.add("b" + n, "b" + n + ".mov", slow(i) ? 60 : 90, 500 + i, "C" + n);
        pairs.emplace_back("a" + n, "b" + n);
    }
    const ScanResult result = verify(h, candidatesOf(h.scanner, pairs));

    ASSERT_EQ(result.decisions.size(), pairs.size());
    std::vector<std::int64_t> expectedCounts;
    std::int64_t visible = 0;
    for (int i = 0; i < clusters; ++i) {
        const auto& [a, b] = pairs[static_cast<std::size_t>(i)];
        EXPECT_EQ(result.decisions[static_cast<std::size_t>(i)].id, a + "::" + b);
        EXPECT_EQ(result.decisions[static_cast<std::size_t>(i)].kind, slow(i) ? MatchKind::same : MatchKind::different) << i;
        visible += slow(i) ? 1 : 0;
        expectedCounts.push_back(visible);
    }
    expectPairByPairEvents(h, pairs);
    // Every event carries the count of the pairs verified before it and of the visible matches among them.
    std::vector<std::int64_t> counts;
    std::int64_t verified = 0;
    std::int64_t shown = 0;
    for (const auto& e : h.events) {
        if (e.kind() == ScanEvent::Kind::pairVerified) {
            counts.push_back(e.progress()->probableGroups);
            EXPECT_EQ(e.progress()->verifiedPairs, ++verified);
            shown = e.progress()->probableGroups;
        } else if (e.kind() == ScanEvent::Kind::progress && e.progress()->currentFile != "Built duplicate groups") {
            EXPECT_EQ(e.progress()->probableGroups, shown) << describe(e);
            EXPECT_EQ(e.progress()->verifiedPairs, verified) << describe(e);
        }
    }
    EXPECT_EQ(counts, expectedCounts);
    EXPECT_EQ(result.groups.size(), static_cast<std::size_t>(visible));
}

// Once a cluster's fingerprints are at hand, its pairs are decided batch after batch on worker
// threads while the scan takes the next ones: every pair is decided once, in order, and its event
// carries the counts as they stood after it.
TEST(Verification, PairsDecidedWhileTheScanTakesMoreKeepTheirOrder) {
    PipelineHarness h;
    constexpr int files = 20; // 190 pairs in one cluster: several batches after the first 19 pairs
    for (int i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        h.scanner.add("f" + n, "f" + n + ".mov", 60, 100 + i, "C" + std::to_string(i % 2));
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<MatchKind> expectedKinds;
    for (int i = 0; i < files; ++i) {
        for (int j = i + 1; j < files; ++j) {
            pairs.emplace_back("f" + std::to_string(i), "f" + std::to_string(j));
            expectedKinds.push_back(i % 2 == j % 2 ? MatchKind::same : MatchKind::different);
        }
    }
    const ScanResult result = verify(h, candidatesOf(h.scanner, pairs));

    ASSERT_EQ(result.decisions.size(), pairs.size());
    std::vector<std::string> verified;
    std::int64_t visible = 0;
    std::vector<std::int64_t> expectedCounts;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(result.decisions[i].id, pairs[i].first + "::" + pairs[i].second);
        EXPECT_EQ(result.decisions[i].kind, expectedKinds[i]) << i;
        verified.push_back("pairVerified: " + pairs[i].first + "+" + pairs[i].second);
        if (expectedKinds[i] == MatchKind::same) ++visible;
        expectedCounts.push_back(visible);
    }
    EXPECT_EQ(h.linesOf(ScanEvent::Kind::pairVerified), verified);
    std::vector<std::int64_t> counts;
    std::int64_t taken = 0;
    for (const auto& e : h.events) {
        if (e.kind() != ScanEvent::Kind::pairVerified) continue;
        counts.push_back(e.progress()->probableGroups);
        EXPECT_EQ(e.progress()->verifiedPairs, ++taken);
    }
    EXPECT_EQ(counts, expectedCounts);
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification), files) << "each file made once";
}

// Cancelled while pairs taken with their fingerprints wait to be decided, the scan still decides
// those, in order, and takes no other: no later pair, file, group or end of the phase. The files
// being made are asked to stop, and no other file starts.
TEST(Verification, CancellationWhilePairsWaitDecidesTheTakenPairsOnly) {
    PipelineHarness h;
    const auto pairs = addCopyPairs(h, 12);
    constexpr int stopAtPair = 5;
    constexpr int quick = 2 * stopAtPair; // the files of the pairs before; those after wait for the stop
    const int workers = static_cast<int>(ScanWorkloadPolicy::visualWorkerCount(2 * 12));
    // Stopped once the scan came to the pair and every worker holds a file of a later one.
    std::mutex mutex;
    std::condition_variable_any stopped;
    int holding = 0;
    bool atPair = false;
    const auto stopWhenReady = [&] {
        if (atPair && holding == workers) h.stop.request_stop();
    };
    h.scanner.onOperation = [&](FakeOperation, const VideoAsset& asset) {
        if (std::stoi(asset.id.substr(1)) < stopAtPair) return;
        std::unique_lock lock(mutex);
        ++holding;
        stopWhenReady();
        stopped.wait(lock, h.stop.get_token(), [] { return false; });
        throw CancellationError();
    };
    int pairGates = 0;
    h.onPauseGate = [&] {
        if (pairGates++ != stopAtPair) return;
        std::lock_guard lock(mutex);
        atPair = true;
        stopWhenReady();
    };
    const ScanResult result = verify(h, candidatesOf(h.scanner, pairs));

    std::vector<std::string> decided;
    for (const auto& decision : result.decisions) decided.push_back(decision.leftAssetID + "+" + decision.rightAssetID);
    EXPECT_THAT(decided, ElementsAre("a0+b0", "a1+b1", "a2+b2", "a3+b3", "a4+b4"));
    EXPECT_THAT(h.linesOf(ScanEvent::Kind::pairVerified),
                ElementsAre("pairVerified: a0+b0", "pairVerified: a1+b1", "pairVerified: a2+b2", "pairVerified: a3+b3",
                            "pairVerified: a4+b4"));
    EXPECT_EQ(h.lines().back(), "progress: a5.mov");
    EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning), IsEmpty());
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification), quick + workers) << "no file starts once stopped";
    EXPECT_THAT(result.groups, IsEmpty());
    EXPECT_EQ(result.progress.probableGroups, 5);
    EXPECT_EQ(result.assets.size(), pairs.size() * 2);
}

// A fingerprint that failed is remembered for the rest of the run: one attempt, one warning.
TEST(Verification, FailedPreparationWarnsOnceAndIsNotRetried) {
    PipelineHarness h;
    h.scanner.add("f", "f.mov", 60, 100, "X").failing = {"verification"};
    h.scanner.add("b", "b.mov", 60, 200, "X");
    h.scanner.add("c", "c.mov", 60, 300, "X");
    h.scanner.add("d", "d.mov", 60, 400, "X");
    h.scanner.files[0].asset.fastFingerprint = test::FakeVideoScanner::fingerprintFor("X", 24, 60);
    for (auto& f : h.scanner.files) f.asset.fastFingerprint = test::FakeVideoScanner::fingerprintFor("X", 24, 60);
    const ScanResult result = verify(h, candidatesOf(h.scanner, {{"f", "b"}, {"f", "c"}, {"f", "d"}}));

    EXPECT_EQ(h.linesOf(ScanEvent::Kind::warning),
              std::vector<std::string>(1, "warning: Could not prepare visual proof for f.mov: verification failed for f.mov"));
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification, "f"), 1);
    EXPECT_EQ(result.progress.verificationAssetsPrepared, 4);
    // Decided on the fast fingerprints without full verification: never better than probable.
    for (const auto& decision : result.decisions) EXPECT_EQ(decision.kind, MatchKind::probable);
}

// A file whose fingerprint failed has its pairs decided on the fast fingerprints. Where it failed
// for what it holds the group stands as decided; where the scan ran out of time on it, the pairs
// rest on less than a quiet machine would have read, and the group is left for a person's look.
TEST(Verification, AGroupRestingOnAFileOutOfTimeIsLeftForReview) {
    struct Case {
        const char* name;
        std::function<void(const VideoAsset&)> raise;
        bool needsReview;
    };
    const std::vector<Case> cases{
        {"failed", [](const VideoAsset&) { throw std::runtime_error("broken data"); }, false},
        {"read out of time",
         [](const VideoAsset&) { throw MediaError(MediaError::Kind::timedOut, "Reading f.mov timed out.", {}); }, true},
        {"program out of time",
         [](const VideoAsset& asset) { throw ProcessRunnerError::timedOut(FileURL("/usr/bin/ffmpeg"), {asset.url.path()}, 30); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        for (const std::string id : {"b", "c", "f"}) {
            h.scanner.add(id, id + ".mov", 60, 100, "X").asset.fastFingerprint = test::FakeVideoScanner::fingerprintFor("X", 24, 60);
        }
        h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset& asset) {
            if (operation == FakeOperation::verification && asset.id == "f") c.raise(asset);
        };
        ScanSession session;
        session.resultPrecision = ResultPrecision::allVisual;
        const ScanResult result = verify(h, candidatesOf(h.scanner, {{"b", "c"}, {"b", "f"}, {"c", "f"}}), session);

        EXPECT_EQ(h.linesOf(ScanEvent::Kind::warning).size(), 1u);
        test::expectOneGroupLeftForReviewOnlyOutOfTime(result, 3, "f.mov", c.needsReview);
    }
}

TEST(Verification, PrecisionAndIgnoredGroupsFilterGroupsNotDecisions) {
    struct Case {
        ResultPrecision precision;
        bool ignoreGroup;
        std::size_t groups;
    };
    for (const auto& c : std::vector<Case>{{ResultPrecision::exactOnly, false, 0},
                                           {ResultPrecision::confident, false, 1},
                                           {ResultPrecision::confident, true, 0}}) {
        PipelineHarness h;
        h.scanner.add("a", "a.mov", 60, 100, "X");
        h.scanner.add("b", "b.mov", 60, 200, "X");
        h.scanner.add("c", "c.mov", 60, 300, "X");
        ScanSession session;
        session.resultPrecision = c.precision;
        if (c.ignoreGroup) {
            PipelineHarness probe;
            probe.scanner.files = h.scanner.files;
            const auto groups = verify(probe, candidatesOf(probe.scanner, {{"a", "b"}, {"a", "c"}, {"b", "c"}})).groups;
            ASSERT_EQ(groups.size(), 1u);
            session.ignoredGroupIDs = {groups[0].id};
        }
        const ScanResult result = verify(h, candidatesOf(h.scanner, {{"a", "b"}, {"a", "c"}, {"b", "c"}}), session);
        EXPECT_EQ(result.decisions.size(), 3u);
        EXPECT_EQ(result.groups.size(), c.groups);
        EXPECT_EQ(h.linesOf(ScanEvent::Kind::groupBuilt).size(), c.groups);
        EXPECT_EQ(result.progress.probableGroups, static_cast<std::int64_t>(c.groups));
        // During the pairs the count follows the visible decisions.
        std::vector<std::int64_t> counts;
        for (const auto& e : h.events) {
            if (e.kind() == ScanEvent::Kind::pairVerified) counts.push_back(e.progress()->probableGroups);
        }
        EXPECT_THAT(counts, ElementsAre(1, 2, 3));
    }
}

TEST(Verification, CancellationBeforeThePhaseSendsNothing) {
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "X");
    h.scanner.add("b", "b.mov", 60, 200, "X");
    h.stop.request_stop();
    const ScanResult result = verify(h, candidatesOf(h.scanner, {{"a", "b"}}));
    EXPECT_THAT(h.events, IsEmpty());
    EXPECT_THAT(result.decisions, IsEmpty());
    EXPECT_EQ(result.assets.size(), 2u);
    EXPECT_EQ(result.progress.phase, ScanPhase::verifyMatches);
}

TEST(Verification, CancellationAfterTheLeftFingerprintLeavesThePairUndecided) {
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "X");
    h.scanner.add("b", "b.mov", 60, 200, "X");
    h.scanner.add("c", "c.mov", 60, 300, "X");
    // With more than one worker the second pair's left file is made ahead while the first pair
    // waits for its right one (no file starts while the scan is at its pause gate).
    const int workers = static_cast<int>(ScanWorkloadPolicy::visualWorkerCount(3));
    h.scanner.onOperation = [&](FakeOperation, const VideoAsset& asset) {
        if (asset.id == "b" && workers > 1) {
            ASSERT_TRUE(test::pollUntil([&] { return h.scanner.calls(FakeOperation::verification) == 3; }));
        }
    };
    // Stopped as the scan comes to the second pair.
    int pairGates = 0;
    h.onPauseGate = [&] {
        if (++pairGates == 2) h.stop.request_stop();
    };
    const ScanResult result = verify(h, candidatesOf(h.scanner, {{"a", "b"}, {"c", "a"}}));
    ASSERT_EQ(result.decisions.size(), 1u);
    EXPECT_THAT(result.groups, IsEmpty());
    EXPECT_EQ(h.lines().back(), "progress: c.mov");
    if (workers > 1) {
        EXPECT_EQ(h.scanner.calls(FakeOperation::verification), 3);
    }
}

// A cancellation that reaches the verification of a file is no warning; a file that looks
// damaged or incomplete is named in its own warning, once, and its pairs get no decision, so it
// joins no group.
TEST(Verification, CancellationIsNoWarningAndDamagedFilesJoinNoGroup) {
    {
        PipelineHarness h;
        h.scanner.add("a", "a.mov", 60, 100, "X");
        h.scanner.add("b", "b.mov", 60, 200, "X");
        h.scanner.onOperation = [&](FakeOperation, const VideoAsset& asset) {
            if (asset.id == "b") {
                h.stop.request_stop();
                throw CancellationError();
            }
        };
        const ScanResult result = verify(h, candidatesOf(h.scanner, {{"a", "b"}}));
        EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning), IsEmpty());
        EXPECT_THAT(result.decisions, IsEmpty());
    }
    {
        PipelineHarness h;
        h.scanner.add("good", "good.mov", 60, 100, "X");
        h.scanner.add("cut", "cut.mov", 60, 50, "X");
        h.scanner.add("copy", "copy.mov", 60, 300, "X");
        for (auto& f : h.scanner.files) f.asset.fastFingerprint = test::FakeVideoScanner::fingerprintFor("X", 24, 60);
        h.scanner.onOperation = [&](FakeOperation, const VideoAsset& asset) {
            if (asset.id == "cut") throw VisualFingerprintError::damaged(asset.url, 20, 48);
        };
        const ScanResult result =
            verify(h, candidatesOf(h.scanner, {{"good", "cut"}, {"cut", "copy"}, {"good", "copy"}}));
        EXPECT_EQ(h.linesOf(ScanEvent::Kind::warning),
                  std::vector<std::string>{
                      "warning: cut.mov looks damaged or incomplete: only 20 of 48 sample points could be read."});
        EXPECT_EQ(h.scanner.calls(FakeOperation::verification, "cut"), 1);
        ASSERT_EQ(result.decisions.size(), 1u);
        EXPECT_EQ(result.decisions[0].id, "good::copy");
        EXPECT_EQ(result.progress.verifiedPairs, 3);
        ASSERT_EQ(result.groups.size(), 1u);
        for (const auto& asset : result.groups[0].assets) EXPECT_NE(asset.id, "cut");
    }
}

// Decided change: pairs inside a cluster are verified too, and a byte-identical copy takes its
// twin's verification fingerprint, so those extra pairs cost comparisons but no decoding.
TEST(Verification, ByteIdenticalCopiesShareTheirTwinsFingerprint) {
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "X", "bytes-a");
    h.scanner.add("a2", "a2.mov", 60, 100, "X", "bytes-a");
    h.scanner.add("a3", "a3.mov", 60, 100, "X", "bytes-a");
    h.scanner.add("b", "b.mov", 60, 250, "X");
    for (auto& f : h.scanner.files) f.asset.exactHash = f.asset.id == "b" ? "" : "hash-bytes-a";
    const ScanResult result = verify(h, candidatesOf(h.scanner, {{"a", "a2"}, {"a", "a3"}, {"a", "b"}, {"a2", "b"},
                                                                 {"a3", "b"}, {"a2", "a3"}}));

    EXPECT_EQ(h.scanner.calls(FakeOperation::verification), 2) << "one decode for the three copies, one for b";
    EXPECT_EQ(h.scanner.calls(FakeOperation::verification, "a"), 1);
    EXPECT_EQ(result.progress.verificationAssetVideos, 4);
    EXPECT_EQ(result.progress.verificationAssetsPrepared, 4);
    ASSERT_EQ(result.decisions.size(), 6u);
    for (const auto& decision : result.decisions) EXPECT_TRUE(decision.isVisibleMatch()) << decision.id;
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].assets.size(), 4u);
}

} // namespace
} // namespace veradon
