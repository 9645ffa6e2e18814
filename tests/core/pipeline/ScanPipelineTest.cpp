// The scan pipeline over a fake scanner: event sequences, counts, warnings, pause, cancellation and
// the bounds of its worker windows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <set>
#include <stdexcept>

#include "PipelineHarness.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "platform/media/MediaError.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/CapturedLog.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using test::FakeOperation;
using test::PipelineHarness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

ScanSession sessionOver(std::string root = "/lib") {
    ScanSession session;
    session.roots = {FileURL(std::move(root), true)};
    session.resultPrecision = ResultPrecision::allVisual;
    return session;
}

// Two byte-identical copies and a file of the same picture: every file stage has work.
void addCopiesAndALookalike(PipelineHarness& h) {
    h.scanner.add("a", "a.mov", 60, 100, "X", "same");
    h.scanner.add("b", "b.mov", 60, 100, "X", "same");
    h.scanner.add("c", "c.mov", 60.2, 300, "X");
}

TEST(ScanPipelineIndexing, RelaysTheLoaderAndKeysAssetsWithProtection) {
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "A");
    h.scanner.add("b", "sub/b.mov", 60, 200, "B");
    h.scanner.add("c", "c.mov", 60, 300, "C").skipState = LibraryFileState{LibraryFileStatus::corrupt, 0, false, false, std::nullopt};
    ScanSession session = sessionOver();
    session.protectedFolderPaths = {"/lib"};

    const ScanIndexResult index = h.onScanThread([&](ScanPipeline& p) {
        return p.indexLibrary(session, h.handler(), h.pauseWait());
    });

    EXPECT_THAT(h.lines(), ElementsAre("phaseStarted: indexLibrary", "discovered: 3", "progress: Checking metadata",
                                       "metadataChecked: a.mov", "progress: a.mov", "metadataSkipped: c.mov",
                                       "progress: c.mov", "metadataChecked: b.mov", "progress: b.mov", "progress: ",
                                       "progress: Preparing match candidates", "phaseFinished: indexLibrary"));
    EXPECT_EQ(h.events.front().progress()->currentFile, "Finding videos");
    EXPECT_EQ(h.events[1].progress()->discoveredVideos, 3);
    // The loader's snapshots are adopted whole, so the phase value is gone by the end.
    EXPECT_FALSE(h.events.back().progress()->phase.has_value());
    EXPECT_EQ(h.events.back().progress()->analyzedVideos, 3);
    ASSERT_EQ(index.assetsByID.size(), 2u);
    EXPECT_TRUE(index.assetsByID.at("a").isProtected);
    EXPECT_TRUE(index.assetsByID.at("b").isProtected) << "a protected folder covers its subfolders";
}

// Loading sends a few events per file; they reach the main executor together, each time the loader
// comes to the pause gate, rather than one task per event. Nothing is lost or reordered.
TEST(ScanPipelineIndexing, TheLoadersEventsReachTheMainExecutorTogetherAtEachWait) {
    PipelineHarness h(PipelineHarness::Delivery::scanThread);
    for (const std::string name : {"a", "b", "c", "d"}) h.scanner.add(name, name + ".mov", 60, 100, name);
    int waits = 0;
    std::vector<std::size_t> handledAtWait; // events handled when the loader came to the gate
    h.onPauseGate = [&] {
        ++waits;
        handledAtWait.push_back(h.events.size());
    };

    h.onScanThread([&](ScanPipeline& p) { return p.indexLibrary(sessionOver(), h.handler(), h.pauseWait()); });

    EXPECT_THAT(h.lines(), ElementsAre("phaseStarted: indexLibrary", "discovered: 4", "progress: Checking metadata",
                                       "metadataChecked: a.mov", "progress: a.mov", "metadataChecked: b.mov",
                                       "progress: b.mov", "metadataChecked: c.mov", "progress: c.mov",
                                       "metadataChecked: d.mov", "progress: d.mov", "progress: ",
                                       "progress: Preparing match candidates", "phaseFinished: indexLibrary"));
    ASSERT_EQ(waits, 4); // the fake loader waits before each file
    // At each wait every event sent before it has been handled.
    EXPECT_THAT(handledAtWait, ElementsAre(3u, 5u, 7u, 9u));
    // Three events before loading, then one hand-over per wait that found events held, and the last
    // at the end of the phase: not one per event.
    EXPECT_EQ(h.scanThreadPosts(), 3 + 3 + 1);
}

// A resumed scan walks the folders again and adds the files of its earlier list that the walk did
// not find but that are still there; listed files that are gone are left out.
TEST(ScanPipelineIndexing, AResumedScanWalksAgainAndKeepsListedFilesStillThere) {
    const test::TempDir outside;
    const FileURL kept(outside.write("kept.mov", "video").string());
    struct Case {
        std::optional<std::vector<FileURL>> resume;
        std::int64_t discovered;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 2},
        {std::vector<FileURL>{}, 2},
        {std::vector<FileURL>{FileURL("/lib/a.mov"), FileURL("/lib/./a.mov"), FileURL("/lib/b.mov")}, 2},
        {std::vector<FileURL>{FileURL("/lib/a.mov"), FileURL("/lib/gone.mov")}, 2},
        {std::vector<FileURL>{kept, FileURL("/lib/a.mov")}, 3},
    };
    for (const auto& c : cases) {
        PipelineHarness h;
        h.scanner.add("a", "a.mov", 60, 100, "A");
        h.scanner.add("b", "b.mov", 60, 200, "B");
        ScanSession session = sessionOver();
        session.resumeDiscoveredURLs = c.resume;
        const ScanIndexResult index = h.onScanThread([&](ScanPipeline& p) {
            return p.indexLibrary(session, h.handler(), h.pauseWait());
        });
        EXPECT_EQ(h.scanner.discoverCalls(), 1);
        const auto& discovered = std::get<ScanEvent::Discovered>(h.events[1].payload);
        EXPECT_EQ(discovered.progress.discoveredVideos, c.discovered);
        EXPECT_EQ(discovered.urls.size(), static_cast<std::size_t>(c.discovered));
        EXPECT_EQ(discovered.urls.front(), FileURL("/lib/a.mov")) << "the walk's files come first";
        EXPECT_EQ(index.assetsByID.size(), 2u);
    }
}

// Items the walk left out for their names reach the user: one warning, counted in the result. A
// resumed scan walks again and says the same.
TEST(ScanPipelineIndexing, ItemsLeftOutForTheirNamesAreOneWarningAndCountedInTheResult) {
    struct Case {
        std::int64_t leftOut;
        bool resumed;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {0, false, {}},
        {1, false, {"1 file or folder was not scanned because its name is not valid UTF-8. Rename it to scan it and "
                    "everything in it."}},
        {3, false, {"3 files or folders were not scanned because their names are not valid UTF-8. Rename them to "
                    "scan them and everything in them."}},
        {3, true, {"3 files or folders were not scanned because their names are not valid UTF-8. Rename them to "
                   "scan them and everything in them."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftOut << (c.resumed ? " resumed" : ""));
        PipelineHarness h;
        h.scanner.add("a", "a.mov", 60, 100, "A");
        h.scanner.invalidNameItems = c.leftOut;
        ScanSession session = sessionOver();
        if (c.resumed) session.resumeDiscoveredURLs = std::vector<FileURL>{FileURL("/lib/a.mov")};
        const ScanResult result = h.run(session);
        std::vector<std::string> warnings;
        for (const auto& event : h.events) {
            if (const auto* warning = std::get_if<ScanEvent::Warning>(&event.payload)) warnings.push_back(warning->text);
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(result.invalidNameItems, c.leftOut);
        EXPECT_EQ(result.assets.size(), 1u);
    }
}

TEST(ScanPipelineRun, EmptyLibraryWalksEveryStageText) {
    test::CapturedLog log;
    PipelineHarness h;
    const ScanResult result = h.run(sessionOver());

    EXPECT_THAT(h.lines(),
                ElementsAre("phaseStarted: indexLibrary", "discovered: 0", "progress: No videos found", "progress: ",
                            "progress: Preparing match candidates", "phaseFinished: indexLibrary",
                            "phaseStarted: findDuplicates", "progress: No same-size files to prefilter",
                            "progress: No exact hash candidates after quick prefilter",
                            "progress: No duration-compatible videos", "progress: No plausible visual neighbors",
                            "progress: Preparing visual matches", "progress: No visual candidates",
                            "progress: Comparing candidates", "progress: Comparing candidates",
                            "phaseFinished: findDuplicates", "phaseStarted: verifyMatches",
                            "progress: No duplicate groups found", "phaseFinished: verifyMatches"));
    EXPECT_EQ(h.events[h.events.size() - 3].progress()->currentFile, "Verifying pairs");
    EXPECT_EQ(h.events[h.events.size() - 3].progress()->verificationAssetVideos, 0);
    EXPECT_THAT(result.assets, IsEmpty());
    EXPECT_THAT(result.groups, IsEmpty());
    EXPECT_EQ(log.count("ScanPerformance: scan finished metadata="), 1);
}

TEST(ScanPipelineRun, CancelledBeforeRunStartsTwoPhasesAndStillLogs) {
    test::CapturedLog log;
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "A");
    h.scanner.add("b", "b.mov", 60, 100, "A", "a");
    h.stop.request_stop();
    const ScanResult result = h.run(sessionOver());

    EXPECT_THAT(h.lines(), ElementsAre("phaseStarted: indexLibrary", "phaseStarted: findDuplicates"));
    EXPECT_THAT(result.groups, IsEmpty());
    EXPECT_THAT(result.decisions, IsEmpty());
    EXPECT_EQ(result.progress.phase, ScanPhase::verifyMatches);
    EXPECT_EQ(log.count("ScanPerformance: scan finished metadata="), 1);
}

// a and b are byte-identical; c has their size but other bytes; d and e share a size and a quick
// signature but not their bytes; f stands alone in size. a, c and f show one picture.
void addExactLibrary(test::FakeVideoScanner& scanner) {
    scanner.add("a", "a.mov", 60, 100, "A");
    scanner.add("b", "b.mov", 60, 100, "A", "a");
    scanner.add("c", "c.mov", 60, 100, "A");
    scanner.add("d", "d.mov", 30, 400, "D").signature = "shared";
    scanner.add("e", "e.mov", 90, 400, "E").signature = "shared";
    scanner.add("f", "f.mov", 60, 700, "A");
}

// A quick signature loading had from the cache is the one the prefilter uses: the scanner is asked
// only for the others. a and b have other bytes, but the cache knew one signature for both.
TEST(ScanPipelineExactStages, SignaturesKnownFromLoadingAreNotAskedForAgain) {
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "A").knownSignature = "cached";
    h.scanner.add("b", "b.mov", 60, 100, "B").knownSignature = "cached";
    h.scanner.add("c", "c.mov", 60, 100, "C", "a");
    h.scanner.add("d", "d.mov", 60, 100, "D", "a");
    h.run(sessionOver());

    for (const std::string id : {"a", "b"}) EXPECT_EQ(h.scanner.calls(FakeOperation::signature, id), 0) << id;
    for (const std::string id : {"c", "d"}) EXPECT_EQ(h.scanner.calls(FakeOperation::signature, id), 1) << id;
    // Each pair shares its signature, so all four are hashed in full.
    for (const std::string id : {"a", "b", "c", "d"}) EXPECT_EQ(h.scanner.calls(FakeOperation::hash, id), 1) << id;
}

TEST(ScanPipelineExactStages, OnlyEqualSizesAndSignaturesAreHashedInFull) {
    test::CapturedLog log;
    PipelineHarness h;
    addExactLibrary(h.scanner);
    const ScanResult result = h.run(sessionOver());

    for (const std::string id : {"a", "b", "c", "d", "e"}) EXPECT_EQ(h.scanner.calls(FakeOperation::signature, id), 1) << id;
    EXPECT_EQ(h.scanner.calls(FakeOperation::signature, "f"), 0);
    for (const std::string id : {"a", "b", "d", "e"}) EXPECT_EQ(h.scanner.calls(FakeOperation::hash, id), 1) << id;
    for (const std::string id : {"c", "f"}) EXPECT_EQ(h.scanner.calls(FakeOperation::hash, id), 0) << id;
    // The redundant copy b is never probed.
    EXPECT_EQ(h.scanner.calls(FakeOperation::probe, "b"), 0);
    EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning), IsEmpty());
    // One count line per exact stage: f has a size of its own, c a signature of its own.
    EXPECT_EQ(log.count("ScanPipeline: quick signatures: 5 files in, 4 out, 1 left out (a signature no other file of "
                        "its size has); 0 unreadable, their sizes hashed in full"),
              1);
    EXPECT_EQ(log.count("ScanPipeline: exact hashes: 4 files in, 4 out, 0 left out (could not be hashed)"), 1);

    const auto texts = h.statusTexts();
    const std::vector<std::string> expectedOrder = {
        "Preparing match candidates", "Quick exact prefilter", "Hashing exact candidates",
        "Preparing 5-frame screening", "Screening visual probes", "Preparing visual matches",
        "Fingerprinting visual candidates", "Comparing candidates", "Built duplicate groups"};
    auto at = texts.begin();
    for (const auto& text : expectedOrder) {
        at = std::find(at, texts.end(), text);
        ASSERT_NE(at, texts.end()) << "missing or out of order: " << text;
    }

    // The exact pair is reported once, right after hashing, before the first visual stage text.
    const auto lines = h.lines();
    const auto exactFound = std::find(lines.begin(), lines.end(), "candidateFound: a+b");
    ASSERT_NE(exactFound, lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "candidateFound: a+b"), 1);
    EXPECT_EQ(*(exactFound + 1), "progress: Preparing 5-frame screening");
    const auto& found = std::get<ScanEvent::CandidateFound>(h.events[exactFound - lines.begin()].payload);
    EXPECT_EQ(found.progress.candidatePairs, 0);
    EXPECT_EQ(found.progress.exactPrefilterVideos, 5);
    EXPECT_EQ(found.progress.exactPrefilteredVideos, 5);
    EXPECT_EQ(found.progress.exactHashVideos, 4);
    EXPECT_EQ(found.progress.exactHashedVideos, 4);
    EXPECT_FALSE(found.progress.activeFiles.has_value()) << "the last finished file leaves no active file";

    // a, b, c and f are one video: one group of four under allVisual.
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].assets.size(), 4u);
    for (const auto& asset : result.assets) EXPECT_TRUE(asset.fastFingerprint.isEmpty()) << asset.id;
}

// Files whose hash and fingerprints the cache gave: the stages leave them in place, and they still
// get the session's flags, their probe events and their pairs. The index here carries no flags yet.
TEST(ScanPipelineCachedStages, CachedAssetsKeepTheirValuesAndGetFlagsEventsAndPairs) {
    PipelineHarness h;
    addCopiesAndALookalike(h);
    ScanSession session = sessionOver();
    session.protectedFolderPaths = {"/lib"};
    ScanIndexResult index;
    for (const auto& file : h.scanner.files) {
        VideoAsset asset = file.asset;
        asset.exactHash = "cached-" + file.bytes;
        asset.fastFingerprint = test::FakeVideoScanner::fingerprintFor(file.content, 24, asset.metadata.duration);
        index.assetsByID.emplace(asset.id, std::move(asset));
    }

    const ScanCandidateResult result = h.onScanThread(
        [&](ScanPipeline& p) { return p.findDuplicates(index, session, h.handler(), h.pauseWait()); });

    EXPECT_EQ(h.scanner.calls(FakeOperation::hash), 2) << "a and b share size and signature";
    EXPECT_EQ(h.scanner.calls(FakeOperation::probe), 2) << "a and c; b is a's redundant copy";
    ASSERT_EQ(result.assetsByID.size(), 3u);
    for (const auto& [id, asset] : result.assetsByID) {
        EXPECT_TRUE(asset.isProtected) << id;
        EXPECT_EQ(asset.fastFingerprint.requestedSamples, 24) << id;
        EXPECT_EQ(asset.exactHash, index.assetsByID.at(id).exactHash) << id;
    }
    std::vector<std::string> screened;
    for (const auto& event : h.events) {
        if (const auto* probe = std::get_if<ScanEvent::ProbeScreened>(&event.payload)) {
            screened.push_back(probe->asset.id);
            EXPECT_TRUE(probe->asset.hasProbeFingerprint()) << probe->asset.id;
        }
    }
    std::sort(screened.begin(), screened.end());
    EXPECT_THAT(screened, ElementsAre("a", "c"));
    std::vector<std::string> pairs;
    for (const auto& candidate : result.candidates) pairs.push_back(candidate.leftID + "+" + candidate.rightID);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_THAT(pairs, ElementsAre("a+b", "a+c"));
}

TEST(ScanPipelineExactStages, PerFileFailuresWarnOnceAndTheScanGoesOn) {
    test::CapturedLog log;
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "A");
    h.scanner.add("b", "b.mov", 61, 100, "B");
    h.scanner.add("c", "c.mov", 62, 100, "C").failing = {"signature"};
    h.scanner.add("d", "d.mov", 20, 500, "D", "x");
    h.scanner.add("e", "e.mov", 20, 500, "D", "x").failing = {"hash"};
    h.scanner.add("p", "p.mov", 45, 900, "P").failing = {"probe"};
    h.scanner.add("q", "q.mov", 45, 901, "Q");
    h.scanner.add("r", "r.mov", 45, 902, "Q").failing = {"fast"};
    h.scanner.add("s", "s.mov", 45, 903, "Q").asset.isIgnored = true;
    const ScanResult result = h.run(sessionOver());

    EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning),
                ::testing::UnorderedElementsAre(
                    "warning: Could not prefilter c.mov; falling back to full hash for its size bucket: signature failed for c.mov",
                    "warning: Could not hash e.mov: hash failed for e.mov", "warning: Could not probe p.mov: probe failed for p.mov",
                    "warning: Could not fingerprint r.mov: fast failed for r.mov"));
    // A failed signature sends its whole size bucket to full hashing.
    for (const std::string id : {"a", "b", "c"}) EXPECT_EQ(h.scanner.calls(FakeOperation::hash, id), 1) << id;
    // The ignored file is passed over without a scanner call or a warning, but counts as screened.
    EXPECT_EQ(h.scanner.calls(FakeOperation::probe, "s"), 0);
    // Screened: every duration neighbour (e has no hash, so it is no redundant copy of d).
    EXPECT_EQ(result.progress.screeningVideos, 9);
    EXPECT_EQ(result.progress.screenedVideos, 9);
    EXPECT_EQ(h.linesOf(ScanEvent::Kind::probeScreened).size(), 7u);
    EXPECT_EQ(result.progress.exactHashedVideos, 5);
    // The count lines say what each exact stage passed on and what it left out.
    EXPECT_EQ(log.count("ScanPipeline: quick signatures: 5 files in, 5 out, 0 left out (a signature no other file of "
                        "its size has); 1 unreadable, their sizes hashed in full"),
              1);
    EXPECT_EQ(log.count("ScanPipeline: exact hashes: 5 files in, 4 out, 1 left out (could not be hashed)"), 1);
    // The scan still reaches its end.
    EXPECT_EQ(h.lines().back(), "phaseFinished: verifyMatches");
}

// A file the scan ran out of time on is named in a warning, whichever stage ran out: one whose
// metadata did is in no group; a copy whose probe did still joins its byte-identical twin, and that
// group is left for a person to look at, its cautions saying why. A file that failed for what it
// holds leaves its group as it is.
TEST(ScanPipelineOutOfTime, AFileOutOfTimeIsNamedAndItsGroupIsLeftForReview) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string warning;
        bool needsReview;
    };
    const std::vector<Case> cases{
        {"failed", [] { throw std::runtime_error("broken data"); }, "warning: Could not probe a.mov: broken data", false},
        {"out of time", [] { throw MediaError(MediaError::Kind::timedOut, "Reading a.mov timed out.", {}); },
         "warning: Could not probe a.mov: Reading a.mov timed out.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        h.scanner.add("a", "a.mov", 60, 100, "X", "same");
        h.scanner.add("b", "b.mov", 60, 100, "X", "same");
        h.scanner.add("m", "m.mov", 60, 300, "X").metadataOutOfTime = "Reading m.mov timed out.";
        h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset& asset) {
            if (operation == FakeOperation::probe && asset.id == "a") c.raise();
        };
        const ScanResult result = h.run(sessionOver());

        EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning),
                    ElementsAre("warning: Could not check m.mov in time: Reading m.mov timed out.", c.warning));
        EXPECT_EQ(result.assets.size(), 2u);
        test::expectOneGroupLeftForReviewOnlyOutOfTime(result, 2, "a.mov", c.needsReview);
    }
}

// The files of a stage finish in an order the machine's load decides; the warnings on them come in
// the order of the files, so that two scans of the same files say the same.
TEST(ScanPipelineWindows, AStagesWarningsComeInTheOrderOfItsFilesWhateverOrderTheyFinishIn) {
    if (ScanWorkloadPolicy::visualWorkerCount(2) < 2) GTEST_SKIP() << "one worker finishes the files in their order";
    PipelineHarness h;
    h.scanner.add("a", "a.mov", 60, 100, "A").failing = {"probe"};
    h.scanner.add("b", "b.mov", 60, 200, "B").failing = {"probe"};
    // a ends only once the scan has taken b's outcome and counted it.
    std::atomic<bool> bCounted = false;
    h.onEvent = [&](const ScanEvent& event) {
        if (const ScanProgress* progress = event.progress(); progress && progress->visualProbedVideos >= 1) bCounted = true;
    };
    h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset& asset) {
        if (operation == FakeOperation::probe && asset.id == "a") {
            EXPECT_TRUE(test::pollUntil([&] { return bCounted.load(); }));
        }
    };
    h.run(sessionOver());
    EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning),
                ElementsAre("warning: Could not probe a.mov: probe failed for a.mov",
                            "warning: Could not probe b.mov: probe failed for b.mov"));
}

TEST(ScanPipelineWindows, ActiveFilesListRunningNamesInOrder) {
    PipelineHarness h;
    for (int i = 0; i < 6; ++i) h.scanner.add("id" + std::to_string(i), "same.mov", 60, 100, "X" + std::to_string(i)).signature = "s";
    h.scanner.files[0].asset.url = FileURL("/lib/a/same.mov");
    h.scanner.files[1].asset.url = FileURL("/lib/b/same.mov");
    h.scanner.files[2].asset.url = FileURL("/lib/c/other.mov");
    h.scanner.holdUntilConcurrent[FakeOperation::hash] = ScanWorkloadPolicy::hashWorkerCount(6);
    h.run(sessionOver());

    std::size_t largest = 0;
    bool repeatedName = false;
    for (const auto& event : h.events) {
        const ScanProgress* progress = event.progress();
        if (!progress || !progress->activeFiles) continue;
        const auto& names = *progress->activeFiles;
        EXPECT_FALSE(names.empty());
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        if (progress->currentFile == "Hashing exact candidates") largest = std::max(largest, names.size());
        repeatedName = repeatedName || std::adjacent_find(names.begin(), names.end()) != names.end();
    }
    EXPECT_EQ(largest, static_cast<std::size_t>(ScanWorkloadPolicy::hashWorkerCount(6)));
    if (ScanWorkloadPolicy::hashWorkerCount(6) > 1) {
        EXPECT_TRUE(repeatedName) << "two running files may share a name";
    }
}

TEST(ScanPipelineWindows, ConcurrencyStaysWithinTheWorkerCounts) {
    PipelineHarness h;
    constexpr int n = 12;
    for (int i = 0; i < n; ++i) h.scanner.add("id" + std::to_string(10 + i), std::to_string(i) + ".mov", 60, 100, "X").signature = "s";
    const int hashWorkers = ScanWorkloadPolicy::hashWorkerCount(n);
    const int visualWorkers = ScanWorkloadPolicy::visualWorkerCount(n);
    ASSERT_LE(hashWorkers, 3);
    ASSERT_LE(visualWorkers, 4);
    h.scanner.holdUntilConcurrent = {{FakeOperation::signature, hashWorkers},
                                     {FakeOperation::hash, hashWorkers},
                                     {FakeOperation::probe, visualWorkers},
                                     {FakeOperation::fast, visualWorkers},
                                     {FakeOperation::verification, visualWorkers}};
    h.run(sessionOver());

    EXPECT_EQ(h.scanner.calls(FakeOperation::hash), n);
    EXPECT_EQ(h.scanner.calls(FakeOperation::fast), n);
    EXPECT_EQ(h.scanner.maxConcurrent(FakeOperation::signature), hashWorkers);
    EXPECT_EQ(h.scanner.maxConcurrent(FakeOperation::hash), hashWorkers);
    EXPECT_EQ(h.scanner.maxConcurrent(FakeOperation::probe), visualWorkers);
    EXPECT_EQ(h.scanner.maxConcurrent(FakeOperation::fast), visualWorkers);
    // One cluster: its files are made ahead of their pairs, as many at once as for the other stages.
    EXPECT_EQ(h.scanner.maxConcurrent(FakeOperation::verification), visualWorkers);
}

// Paused while the first quick signature runs, the scan comes to the pause gate having started no
// more files than its window holds and having hashed none, and starts nothing until resumed.
TEST(ScanPipelineWindows, PauseHoldsNewWorkUntilResumed) {
    PipelineHarness h;
    for (int i = 0; i < 6; ++i) h.scanner.add("id" + std::to_string(i), std::to_string(i) + ".mov", 60 + 10 * i, 100, "X").signature = "s";
    std::atomic<bool> pausedOnce{false};
    h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset&) {
        if (operation == FakeOperation::signature && !pausedOnce.exchange(true)) h.gate.pause();
    };
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool ended = false;
    int signaturesWhenHeld = -1;
    int hashesWhenHeld = -1;
    h.onPauseGate = [&] {
        if (!h.gate.isPaused()) return;
        std::lock_guard lock(mutex);
        if (held) return;
        held = true;
        signaturesWhenHeld = h.scanner.calls(FakeOperation::signature);
        hashesWhenHeld = h.scanner.calls(FakeOperation::hash);
        changed.notify_all();
    };
    auto run = h.startOnScanThread([&](ScanPipeline& p) {
        ScanResult result = p.run(sessionOver(), h.handler(), h.pauseWait());
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
        return result;
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held || ended; });
    }
    ASSERT_TRUE(held) << "the scan ran past the pause to its end";
    EXPECT_GE(signaturesWhenHeld, 1);
    EXPECT_EQ(hashesWhenHeld, 0) << "no file starts while the scan is paused";
    // The scan's thread waits at the gate: the files its window handed out before may still begin
    // on the workers, no other file does.
    EXPECT_LE(h.scanner.calls(FakeOperation::signature), ScanWorkloadPolicy::hashWorkerCount(6));
    EXPECT_EQ(h.scanner.calls(FakeOperation::hash), 0);
    h.gate.resume();
    run.get();
    EXPECT_EQ(h.scanner.calls(FakeOperation::signature), 6);
    EXPECT_EQ(h.scanner.calls(FakeOperation::hash), 6);
}

// The candidate stages pass their events on several at a time, yet a file that takes long is on
// show while it runs: in every stage, the progress naming a file as active has reached the handler
// before the file's work ends.
TEST(ScanPipelineWindows, AFileIsShownActiveWhileItsWorkRuns) {
    for (const FakeOperation stage : {FakeOperation::signature, FakeOperation::hash, FakeOperation::probe,
                                      FakeOperation::fast}) {
        PipelineHarness h;
        addCopiesAndALookalike(h);
        std::mutex mutex;
        std::set<std::string> shownActive; // names seen in an active-file list by the handler
        h.onEvent = [&](const ScanEvent& event) {
            const ScanProgress* progress = event.progress();
            if (!progress || !progress->activeFiles) return;
            std::lock_guard lock(mutex);
            shownActive.insert(progress->activeFiles->begin(), progress->activeFiles->end());
        };
        std::atomic<int> ran{0};
        std::atomic<int> unseen{0};
        h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset& asset) {
            if (operation != stage) return;
            ++ran;
            const bool shown = test::pollUntil([&] {
                std::lock_guard lock(mutex);
                return shownActive.contains(asset.displayName());
            });
            if (!shown) ++unseen;
        };
        h.run(sessionOver());
        EXPECT_GE(ran.load(), 1) << test::operationName(stage);
        EXPECT_EQ(unseen.load(), 0) << test::operationName(stage) << ": a running file was not shown";
    }
}

TEST(ScanPipelineWindows, CancellationDuringThePrefilterFinishesRunningFilesOnly) {
    test::CapturedLog log;
    PipelineHarness h;
    for (int i = 0; i < 8; ++i) h.scanner.add("id" + std::to_string(i), std::to_string(i) + ".mov", 60, 100, "X").signature = "s";
    h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset&) {
        if (operation == FakeOperation::signature) h.stop.request_stop();
    };
    const ScanResult result = h.run(sessionOver());

    const int started = h.scanner.calls(FakeOperation::signature);
    EXPECT_GE(started, 1);
    EXPECT_LE(started, ScanWorkloadPolicy::hashWorkerCount(8));
    EXPECT_EQ(h.scanner.calls(FakeOperation::hash), 0);
    const auto lines = h.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "phaseFinished: findDuplicates"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "phaseStarted: verifyMatches"), 0);
    EXPECT_EQ(result.progress.exactPrefilteredVideos, started) << "every started file is still handed over";
    EXPECT_EQ(log.count("ScanPipeline: quick signatures:"), 0) << "a cancelled stage logs no count line";
}

// A stage whose file work is cancelled gives no warning for it, whichever stage it is; a file
// whose fingerprint finds it damaged or incomplete is named in that warning alone, not wrapped in
// the stage's "Could not ..." text.
TEST(ScanPipelineWindows, CancelledFilesGiveNoWarningAndDamagedFilesTheirOwn) {
    for (const FakeOperation stage : {FakeOperation::signature, FakeOperation::hash, FakeOperation::probe, FakeOperation::fast}) {
        PipelineHarness h;
        addCopiesAndALookalike(h);
        h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset&) {
            if (operation != stage) return;
            h.stop.request_stop();
            throw CancellationError();
        };
        h.run(sessionOver());
        EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning), IsEmpty()) << test::operationName(stage);
    }
    PipelineHarness h;
    h.scanner.add("q", "q.mov", 45, 901, "Q");
    h.scanner.add("r", "r.mov", 45, 902, "Q");
    h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset& asset) {
        if (operation == FakeOperation::fast && asset.id == "r") throw VisualFingerprintError::damaged(asset.url, 10, 24);
    };
    const ScanResult result = h.run(sessionOver());
    EXPECT_EQ(h.linesOf(ScanEvent::Kind::warning),
              std::vector<std::string>{"warning: r.mov looks damaged or incomplete: only 10 of 24 sample points could be read."});
    EXPECT_THAT(result.groups, IsEmpty());
}


// A store write refused because the disk is full is no fault of the file: whichever stage meets
// it, the scan ends with DiskFullError instead of a warning and a result that silently lacks the
// file. Any other failure of a file stays its warning.
TEST(ScanPipelineRun, AFullDiskUnderTheStoreEndsTheScanWithoutAResult) {
    for (const FakeOperation stage : {FakeOperation::signature, FakeOperation::hash, FakeOperation::probe,
                                      FakeOperation::fast, FakeOperation::verification}) {
        SCOPED_TRACE(test::operationName(stage));
        for (const bool full : {true, false}) {
            PipelineHarness h;
            addCopiesAndALookalike(h);
            h.scanner.onOperation = [&](FakeOperation operation, const VideoAsset&) {
                if (operation != stage) return;
                // SQLite's "database or disk is full", or a read-only database.
                throw SQLiteError::step(full ? "database or disk is full" : "attempt to write a readonly database",
                                        full ? 13 : 8);
            };
            if (full) {
                EXPECT_THROW(h.run(sessionOver()), DiskFullError);
                EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning), IsEmpty());
                EXPECT_THAT(h.linesOf(ScanEvent::Kind::groupBuilt), IsEmpty());
                EXPECT_NE(h.lines().back(), "phaseFinished: verifyMatches");
            } else {
                EXPECT_NO_THROW(h.run(sessionOver()));
                EXPECT_THAT(h.linesOf(ScanEvent::Kind::warning), ::testing::Not(IsEmpty()));
                EXPECT_EQ(h.lines().back(), "phaseFinished: verifyMatches");
            }
            EXPECT_GT(h.scanner.calls(stage), 0);
        }
    }
}

// What the media back end kept for the verification serves one run: however the run ends (done,
// cancelled, a full disk, a handler's exception), it lets go once, after the last file's work.
TEST(ScanPipelineRun, EveryEndOfARunLetsGoOfUpcomingSamples) {
    struct Case {
        const char* name;
        std::function<void(PipelineHarness&)> arrange;
    };
    const std::vector<Case> cases{
        {"done", [](PipelineHarness&) {}},
        {"cancelled at the fast fingerprints",
         [](PipelineHarness& h) {
             h.scanner.onOperation = [&h](FakeOperation operation, const VideoAsset&) {
                 if (operation == FakeOperation::fast) h.stop.request_stop();
             };
         }},
        {"a full disk at the verification",
         [](PipelineHarness& h) {
             h.scanner.onOperation = [](FakeOperation operation, const VideoAsset&) {
                 if (operation == FakeOperation::verification) throw SQLiteError::step("database or disk is full", 13);
             };
         }},
        {"a handler's exception",
         [](PipelineHarness& h) {
             h.onEvent = [](const ScanEvent& event) {
                 if (test::describe(event).starts_with("pairVerified")) throw std::runtime_error("refused");
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        addCopiesAndALookalike(h);
        c.arrange(h);
        try {
            h.run(sessionOver());
        } catch (const std::exception&) {
        }
        EXPECT_GT(h.scanner.calls(FakeOperation::fast), 0);
        EXPECT_EQ(h.scanner.forgetCalls(), 1);
        EXPECT_EQ(h.scanner.callsAfterLastForget(), 0);
    }
}

// A handler that throws ends the scan with its exception, whichever event it refused, the last one
// of a phase or of the scan included; no event is handled after the one it refused.
TEST(ScanPipelineRun, AHandlersExceptionEndsTheScan) {
    for (const std::string refused : {"phaseStarted: indexLibrary", "phaseFinished: indexLibrary", "candidateFound",
                                      "progress: Verifying pairs", "pairVerified", "groupBuilt",
                                      "phaseFinished: verifyMatches"}) {
        SCOPED_TRACE(refused);
        PipelineHarness h;
        addCopiesAndALookalike(h);
        h.onEvent = [&](const ScanEvent& event) {
            if (test::describe(event).starts_with(refused)) throw std::runtime_error("handler refused " + refused);
        };
        try {
            h.run(sessionOver());
            ADD_FAILURE() << "the scan ended without the handler's exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "handler refused " + refused);
        }
        ASSERT_FALSE(h.events.empty());
        EXPECT_TRUE(test::describe(h.events.back()).starts_with(refused)) << test::describe(h.events.back());
    }
}

// A main executor that drops what is posted to it (a closed window's) ends the scan with an error:
// the scan does not wait for events that will never be handled.
TEST(ScanPipelineRun, EventsTheMainExecutorDropsEndTheScan) {
    class DroppingExecutor final : public MainExecutor {
    public:
        void post(std::function<void()>) override {}
    };
    test::FakeVideoScanner scanner;
    scanner.add("a", "a.mov", 60, 100, "X");
    DroppingExecutor dropping;
    ScanPipeline pipeline(scanner, MatchEngine{}, dropping);
    int handled = 0;
    EXPECT_THROW(pipeline.run(sessionOver(), [&](const ScanEvent&) { ++handled; }, [] {}), std::runtime_error);
    EXPECT_EQ(handled, 0);
}

} // namespace
} // namespace veradon
