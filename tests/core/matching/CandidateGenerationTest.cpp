#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stop_token>

#include "support/MatchingFixtures.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/matching/VisualPairMemo.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {
namespace {

using test::makeAsset;
using test::uniformFingerprint;

// An asset with a 24-sample fast fingerprint whose pictures are all filled with `fill`: two such
// assets pass the visual pair test when their fills differ by at most 10 (1 − 10/256 ≥ 0.96).
VideoAsset lookAlike(const std::string& id, double duration, std::uint8_t fill, std::int64_t fileSize = 1000) {
    auto asset = makeAsset(id, duration, {}, fileSize);
    asset.fastFingerprint = uniformFingerprint(24, fill, duration);
    return asset;
}

VideoAsset exactCopy(const std::string& id, const std::string& path, const std::string& hash, std::int64_t size = 1000,
                     double duration = 60) {
    auto asset = makeAsset(id, duration, path, size);
    asset.exactHash = hash;
    return asset;
}

std::vector<std::string> ids(const std::vector<MatchCandidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& c : candidates) result.push_back(c.id());
    return result;
}

std::vector<std::string> reasons(const std::vector<MatchCandidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& c : candidates) result.push_back(c.reason);
    return result;
}

TEST(ExactScreens, RepresentativeIsTheLargestFileThenTheSmallestPath) {
    const MatchEngine engine;
    const std::vector<VideoAsset> sameSize = {exactCopy("b", "/b", "h"), exactCopy("a", "/a", "h"),
                                              exactCopy("c", "/c", "h")};
    const auto candidates = engine.generateExactCandidates(sameSize);
    EXPECT_EQ(ids(candidates), (std::vector<std::string>{"a::b", "a::c"}));
    EXPECT_EQ(reasons(candidates), (std::vector<std::string>{"Exact hash", "Exact hash"}));
    EXPECT_EQ(engine.exactHashRedundantIDs(sameSize), (std::set<std::string>{"b", "c"}));

    // Recorded sizes differ: the largest file represents the group whatever its path, and the
    // others follow by size; each pair stands in candidate order (shorter first).
    const std::vector<VideoAsset> sizes = {exactCopy("a", "/a", "h", 10, 60), exactCopy("z", "/z", "h", 30, 61),
                                           exactCopy("m", "/m", "h", 20, 59)};
    EXPECT_EQ(ids(engine.generateExactCandidates(sizes)), (std::vector<std::string>{"m::z", "a::z"}));
    EXPECT_EQ(engine.exactHashRedundantIDs(sizes), (std::set<std::string>{"a", "m"}));
}

TEST(ExactScreens, NamesOfOneFileAreNeverPairedWithEachOther) {
    const MatchEngine engine;
    const auto name = [](const std::string& id, const std::string& hash, const std::string& number) {
        auto asset = exactCopy(id, "/" + id, hash);
        asset.fileIdentitySnapshot = FileIdentitySnapshot{"vol", number, asset.metadata.fileSize, 0, ""};
        return asset;
    };
    // a and b name one file, c is a byte copy of it; m1 and m2 name another file and have no copy.
    const std::vector<VideoAsset> assets = {name("a", "t", "1"), name("b", "t", "1"), name("c", "t", "2"),
                                            name("m1", "m", "3"), name("m2", "m", "3")};
    EXPECT_EQ(ids(engine.generateExactCandidates(assets)), (std::vector<std::string>{"b::c", "a::c"}));
}

TEST(ExactScreens, OnlySharedHashesAndSharedSizesCount) {
    const MatchEngine engine;
    const std::vector<VideoAsset> assets = {exactCopy("lonely", "/l", "h1"), exactCopy("unhashed-1", "/u1", ""),
                                            exactCopy("unhashed-2", "/u2", "")};
    EXPECT_TRUE(engine.generateExactCandidates(assets).empty());
    EXPECT_TRUE(engine.exactHashRedundantIDs(assets).empty());

    const std::vector<VideoAsset> sized = {exactCopy("z1", "/1", "", 0), exactCopy("z2", "/2", "", 0),
                                           exactCopy("t1", "/3", "", 10), exactCopy("t2", "/4", "", 10),
                                           exactCopy("w", "/5", "", 20)};
    EXPECT_EQ(engine.exactHashCandidateIDs(sized), (std::set<std::string>{"t1", "t2"}));
}

TEST(ScreensAndCandidates, EmptyListGivesNothing) {
    const MatchEngine engine;
    const std::vector<VideoAsset> none;
    EXPECT_TRUE(engine.exactHashCandidateIDs(none).empty());
    EXPECT_TRUE(engine.generateExactCandidates(none).empty());
    EXPECT_TRUE(engine.exactHashRedundantIDs(none).empty());
    EXPECT_TRUE(engine.durationCandidateIDs(none).empty());
    EXPECT_TRUE(engine.probeCandidateIDs(none).empty());
    EXPECT_TRUE(engine.generateCandidates(none).empty());
}

TEST(ProbeScreen, NeedsThreeStrongPairsOfProbeFingerprints) {
    // Probe fingerprints of 5 samples; `differences[i]` is the gray difference at sample i
    // (similarity 1 − d/256), -1 leaves the sample out of the right fingerprint, -2 moves it to
    // another position. A right fingerprint holding fewer than three samples (a dark copy whose
    // other samples are too dark to use) is judged on as many as it holds.
    struct Case {
        const char* name;
        std::vector<int> differences;
        bool matches;
    };
    const Case cases[] = {
        {"five identical", {0, 0, 0, 0, 0}, true},
        {"three shared samples", {0, 0, 0, -1, -1}, true},
        {"two shared samples of five", {0, 0, -2, -2, -2}, false},
        {"the two samples one side holds", {0, 0, -1, -1, -1}, true},
        {"the two samples one side holds, one of them far off", {0, 60, -1, -1, -1}, false},
        {"temporal 0.8", {0, 0, 0, 0, 20}, true},
        {"temporal 0.6, visual 0.98", {0, 0, 0, 11, 11}, false},
        {"visual below 0.96", {0, 0, 0, 0, 60}, false},
    };
    const MatchEngine engine;
    for (const auto& c : cases) {
        auto left = makeAsset("left", 30);
        auto right = makeAsset("right", 30.2);
        left.fastFingerprint = uniformFingerprint(5, 100, 30);
        std::vector<FrameHash> frames;
        for (int i = 0; i < 5; ++i) {
            const int difference = c.differences[static_cast<std::size_t>(i)];
            if (difference >= 0) frames.push_back(test::grayFrame(i / 5.0, static_cast<std::uint8_t>(100 + difference)));
            if (difference == -2) frames.push_back(test::grayFrame(i / 5.0 + 0.1, 100));
        }
        right.fastFingerprint = test::fingerprintOf(frames, 5, 30.2);
        const auto found = engine.probeCandidateIDs({left, right});
        const std::set<std::string> expected =
            c.matches ? std::set<std::string>{"left", "right"} : std::set<std::string>{};
        EXPECT_EQ(found, expected) << c.name;
    }
}

TEST(ProbeScreen, SkipsAssetsWithoutProbeOrOutsideTheDurationWindow) {
    const MatchEngine engine;
    auto probed = makeAsset("probed", 30);
    probed.fastFingerprint = uniformFingerprint(5, 100, 30);
    auto twin = probed;
    twin.id = "twin";
    twin.url = FileURL("/videos/twin.mov");
    auto far = twin;
    far.id = "far";
    far.metadata.duration = 40;
    auto unprobed = makeAsset("unprobed", 30);
    auto noPictures = makeAsset("no-pictures", 30);
    noPictures.fastFingerprint =
        test::fingerprintOf({test::hashFrame(0, 0), test::hashFrame(0.2, 0), test::hashFrame(0.4, 0)}, 5);
    EXPECT_EQ(engine.probeCandidateIDs({probed, twin, far, unprobed, noPictures}),
              (std::set<std::string>{"probed", "twin"}));
    EXPECT_EQ(engine.durationCandidateIDs({probed, far, unprobed}), (std::set<std::string>{"probed", "unprobed"}));
}

TEST(VisualCandidates, StarClustersThenEveryPairInsideACluster) {
    const MatchEngine engine;
    // X, Y, Z all alike: the walk offers (X, Y), (X, Z), (Y, Z). The reducer lists the star pairs
    // with X; the pair inside the cluster that the star left out follows.
    const auto alike =
        engine.generateCandidates({lookAlike("z", 61, 100), lookAlike("x", 60, 100), lookAlike("y", 60.5, 100)});
    EXPECT_EQ(ids(alike), (std::vector<std::string>{"x::y", "x::z", "y::z"}));
    EXPECT_EQ(reasons(alike), std::vector<std::string>(3, "Fast visual fingerprint"));

    // Z passes against Y (difference 8) but not against X (difference 12): it never joins X's
    // cluster, so X and Z are not compared, but it starts a cluster of its own with Y, whose pair is
    // listed: Y may be Z's source, drawn into the cluster of a look-alike X the walk met first.
    const auto chain =
        engine.generateCandidates({lookAlike("x", 60, 100), lookAlike("y", 60.5, 104), lookAlike("z", 61, 112)});
    EXPECT_EQ(ids(chain), (std::vector<std::string>{"x::y", "y::z"}));
}

// A newcomer that fails against the representative the walk met first joins when it passes against
// most of the cluster's members (an edge copy such as one at a low frame rate); one alike to half of
// them or fewer (a chain of look-alikes) stays out, compared only with the member it passed against.
// X (the representative), Y, W form the cluster; Z fails against X (difference 16) and passes
// against Y.
TEST(VisualCandidates, NewcomerFailingTheRepresentativeJoinsOnlyWhenMostMembersPass) {
    struct Case {
        const char* name;
        std::uint8_t y, w;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Y and W 8 from Z: two of three members pass, Z joins through Y; then every pair of the
        // four, X with Z included, goes to verification.
        {"most pass", 108, 108, {"x::y", "x::w", "y::z", "y::w", "w::z", "x::z"}},
        // W 12 from Z: one of three passes, Z stays out, in a cluster of its own with Y.
        {"one passes", 108, 104, {"x::y", "x::w", "y::z", "y::w"}},
    };
    const MatchEngine engine;
    for (const auto& c : cases) {
        const auto x = lookAlike("x", 60, 100);
        const auto y = lookAlike("y", 60.2, c.y);
        const auto w = lookAlike("w", 60.4, c.w);
        const auto z = lookAlike("z", 60.6, 116);
        EXPECT_EQ(ids(engine.generateCandidates({z, w, y, x})), c.expected) << c.name;
    }
}

// Clusters {K, L} and {M, N}; the pair (L, N) bridges them. K and M are too far apart in duration
// to be offered themselves, and so are K and N (L's very low frame rate widens its own tolerance to
// K).
TEST(VisualCandidates, ClustersMergeOnlyThroughTheirRepresentatives) {
    struct Case {
        const char* name;
        std::uint8_t k, l, m, n;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // K–M pass (8): merged under K; then every pair of the four.
        {"representatives alike", 100, 108, 92, 100, {"k::l", "m::n", "k::m", "k::n", "m::l", "l::n"}},
        // K–M fail (24), K–N (16) and M–L (16) too: no candidate for the bridge, the clusters stay
        // apart.
        {"a chain", 100, 108, 124, 116, {"k::l", "m::n"}},
        // K–M fail (12), but N passes against K (4): N joins K's cluster as well, as a copy met after
        // an edge copy that drew it into a cluster of its own must, while M stays out of it.
        {"a member alike to the other representative", 100, 104, 88, 96, {"k::l", "m::n", "k::n", "l::n"}},
    };
    const MatchEngine engine;
    for (const auto& c : cases) {
        auto k = lookAlike("k", 100, c.k);
        auto l = lookAlike("l", 104, c.l);
        l.metadata.frameRate = 0.2; // one frame = 5 s
        auto m = lookAlike("m", 103, c.m);
        auto n = lookAlike("n", 104.5, c.n);
        ASSERT_FALSE(MatchEngine::durationCompatible(k.metadata, m.metadata));
        ASSERT_FALSE(MatchEngine::durationCompatible(k.metadata, n.metadata));
        EXPECT_EQ(ids(engine.generateCandidates({n, m, l, k})), c.expected) << c.name;
    }
}

TEST(VisualCandidates, ExactPairsKeepTheirReason) {
    const MatchEngine engine;
    auto a = lookAlike("a", 60, 100);
    auto b = lookAlike("b", 60, 100);
    a.exactHash = b.exactHash = "same-bytes";
    const auto candidates = engine.generateCandidates({b, a});
    EXPECT_EQ(ids(candidates), std::vector<std::string>{"a::b"});
    EXPECT_EQ(reasons(candidates), std::vector<std::string>{"Exact hash"});
}

TEST(VisualCandidates, FingerprintForVisualPairs) {
    const MatchEngine engine;
    // A single aligned pair of similarity 1 passes (no minimum number of pairs).
    auto single = makeAsset("single", 60);
    single.fastFingerprint = test::fingerprintOf({test::grayFrame(0.5, 100)}, 24);
    auto other = makeAsset("other", 60.1);
    other.fastFingerprint = test::fingerprintOf({test::grayFrame(0.5, 100)}, 24);
    EXPECT_EQ(ids(engine.generateCandidates({single, other})), std::vector<std::string>{"single::other"});

    // Without a fast fingerprint the verification fingerprint stands in; a probe does not.
    auto verified = makeAsset("verified", 60.2);
    verified.fastFingerprint = uniformFingerprint(5, 100);
    verified.verificationFingerprint = uniformFingerprint(48, 100);
    auto probed = makeAsset("probed", 60.3);
    probed.fastFingerprint = uniformFingerprint(5, 100);
    auto fast = lookAlike("fast", 60.4, 100);
    EXPECT_EQ(ids(engine.generateCandidates({fast, probed, verified})), std::vector<std::string>{"verified::fast"});
}

// A 24-sample fast fingerprint filled with 100, whose first `apart` pictures are filled with 120
// instead: against a plain fill of 100 those samples are not strong (similarity 0.92), so five of
// them give a temporal share of 19/24 = 0.79, enough for a visual pair (0.75) but not for the
// probe screen (0.80).
VisualFingerprint partlyApart(int apart, double duration) {
    std::vector<FrameHash> frames;
    for (int i = 0; i < 24; ++i) frames.push_back(test::grayFrame(i / 24.0, i < apart ? 120 : 100));
    return test::fingerprintOf(std::move(frames), 24, duration);
}

// The candidate walk takes the probe walk's answers for the assets that did not change in between,
// and scores the others again: the candidates are those of a walk without the answers.
TEST(VisualCandidates, TheProbeWalksAnswersGiveTheSameCandidates) {
    struct Case {
        const char* name;
        std::vector<VideoAsset> probed;      // as the probe walk saw them
        std::vector<VideoAsset> candidates;  // as the candidate walk sees them
        std::vector<std::string> expected;
    };
    auto withFill = [](VideoAsset asset, std::uint8_t fill) {
        asset.fastFingerprint = uniformFingerprint(24, fill, asset.metadata.duration);
        return asset;
    };
    auto withDuration = [](VideoAsset asset, double duration) {
        asset.metadata.duration = duration;
        return asset;
    };
    auto probeOnly = [](VideoAsset asset) {
        asset.fastFingerprint = uniformFingerprint(5, asset.fastFingerprint.frames[0].grayBytes->front(), 60);
        return asset;
    };
    const VideoAsset a = lookAlike("a", 60, 100);
    const VideoAsset b = lookAlike("b", 60.2, 100);
    VideoAsset near = lookAlike("c-near", 60.3, 100);
    near.fastFingerprint = partlyApart(5, 60.3);
    const VideoAsset stranger = lookAlike("d-stranger", 60.1, 200);
    const VideoAsset later = lookAlike("e-later", 90, 100);
    // A chain of copies whose ends lie too far apart in duration for the window to test them: the
    // newcomer's test against the representative is scored, not answered.
    const VideoAsset first = lookAlike("f-first", 100, 100);
    const VideoAsset middle = lookAlike("g-middle", 101.9, 100);
    const VideoAsset last = lookAlike("h-last", 103.8, 100);
    // Short copies a slow frame apart in length.
    VideoAsset quick = lookAlike("i-quick", 3.0, 100);
    quick.metadata.frameRate = 30;
    VideoAsset slow = lookAlike("j-slow", 3.4, 100);
    slow.metadata.frameRate = 2;
    const Case cases[] = {
        {"nothing changed", {a, b, near, stranger}, {a, b, near, stranger}, {"a::b", "a::c-near", "b::c-near"}},
        {"fingerprinted to a match", {a, withFill(b, 200)}, {a, b}, {"a::b"}},
        {"fingerprinted apart", {a, b}, {a, withFill(b, 200)}, {}},
        {"probe only before", {a, probeOnly(b)}, {a, b}, {"a::b"}},
        {"moved into the window", {a, later}, {a, withDuration(later, 60.4)}, {"a::e-later"}},
        {"a chain beyond the tolerance", {first, middle, last}, {first, middle, last},
         {"f-first::g-middle", "f-first::h-last", "g-middle::h-last"}},
        {"a slow frame apart", {quick, slow}, {quick, slow}, {"i-quick::j-slow"}},
    };
    const MatchEngine engine;
    for (const auto& c : cases) {
        const auto unaided = engine.generateCandidates(c.candidates);
        ASSERT_EQ(ids(unaided), c.expected) << c.name;
        VisualPairMemo memo;
        (void)engine.probeCandidateIDs(c.probed, &memo);
        const auto aided = engine.generateCandidates(c.candidates, &memo);
        EXPECT_EQ(ids(aided), ids(unaided)) << c.name;
        EXPECT_EQ(reasons(aided), reasons(unaided)) << c.name;
    }
}

// A busy window: many look-alikes of a few fills, near in duration, so that which pair the walk meets
// first shapes the clusters. Some assets change between the walks (fingerprinted to another fill,
// only probed before, new, moved in time) and others not; the candidate walk that takes the memo's
// answers lists the same candidates in the same order as one that scores every pair.
TEST(VisualCandidates, TheProbeWalksAnswersKeepTheWalkOrderInABusyWindow) {
    const std::uint8_t fills[] = {100, 104, 108, 112, 160, 164, 220};
    std::vector<VideoAsset> probed;
    std::vector<VideoAsset> candidates;
    for (int i = 0; i < 60; ++i) {
        const std::string id = "v" + std::to_string(100 + i);
        const double duration = 60.0 + 0.05 * ((i * 7) % 40);
        const VideoAsset asset = lookAlike(id, duration, fills[(i * 5) % 7]);
        switch (i % 6) {
        case 0: { // fingerprinted to another fill in between
            VideoAsset before = asset;
            before.fastFingerprint = uniformFingerprint(24, fills[(i * 3) % 7], duration);
            probed.push_back(before);
            candidates.push_back(asset);
            break;
        }
        case 1: { // only a probe fingerprint before
            VideoAsset before = asset;
            before.fastFingerprint = uniformFingerprint(5, fills[(i * 5) % 7], duration);
            probed.push_back(before);
            candidates.push_back(asset);
            break;
        }
        case 2: // new to the candidate walk
            candidates.push_back(asset);
            break;
        case 3: { // moved into the window from far away
            VideoAsset before = asset;
            before.metadata.duration = 300;
            before.fastFingerprint = uniformFingerprint(24, fills[(i * 5) % 7], 300);
            probed.push_back(before);
            candidates.push_back(asset);
            break;
        }
        default: // unchanged
            probed.push_back(asset);
            candidates.push_back(asset);
        }
    }
    const MatchEngine engine;
    const auto unaided = engine.generateCandidates(candidates);
    ASSERT_GT(unaided.size(), 20u);
    VisualPairMemo memo;
    (void)engine.probeCandidateIDs(probed, &memo);
    const auto aided = engine.generateCandidates(candidates, &memo);
    EXPECT_EQ(ids(aided), ids(unaided));
    EXPECT_EQ(reasons(aided), reasons(unaided));

    // Nothing changed at all: every answer comes from the memo.
    VisualPairMemo unchanged;
    (void)engine.probeCandidateIDs(candidates, &unchanged);
    EXPECT_EQ(ids(engine.generateCandidates(candidates, &unchanged)), ids(unaided));
}

// The memo knows an asset again only with the very fingerprint and metadata it was recorded with:
// the same pictures read again into memory of their own count as unchanged, a single gray byte or
// any field of a frame changed since does not.
TEST(VisualPairMemo, KnowsAnAssetOnlyAsItWasRecorded) {
    struct Case {
        const char* name;
        void (*change)(VideoAsset&);
        bool known;
    };
    const Case cases[] = {
        {"unchanged", [](VideoAsset&) {}, true},
        {"pictures read again", [](VideoAsset& a) { a.fastFingerprint = uniformFingerprint(24, 100, 60); }, true},
        {"one gray byte", [](VideoAsset& a) { (*a.fastFingerprint.frames[23].grayBytes)[1023] = 101; }, false},
        {"a picture dropped", [](VideoAsset& a) { a.fastFingerprint.frames[3].grayBytes.reset(); }, false},
        {"a frame's hash", [](VideoAsset& a) { a.fastFingerprint.frames[0].hash += 1; }, false},
        {"a frame fewer", [](VideoAsset& a) { a.fastFingerprint.frames.pop_back(); }, false},
        {"the duration", [](VideoAsset& a) { a.metadata.duration = 61; }, false},
        {"another id", [](VideoAsset& a) { a.id = "other"; }, false},
        {"no fast fingerprint", [](VideoAsset& a) { a.fastFingerprint = VisualFingerprint::empty(60); }, false},
    };
    for (const auto& c : cases) {
        VisualPairMemo memo;
        const VideoAsset first = lookAlike("first", 60, 50);
        VideoAsset asset = lookAlike("a", 60, 100);
        const auto firstNumber = memo.recordAsset(first);
        const auto number = memo.recordAsset(asset);
        ASSERT_NE(firstNumber, number) << c.name;
        c.change(asset);
        EXPECT_EQ(memo.numberOf(asset), c.known ? std::optional(number) : std::nullopt) << c.name;
        EXPECT_EQ(memo.numberOf(first), std::optional(firstNumber)) << c.name;
    }
}

// A memo made while probing changes nothing the probe screen itself finds.
TEST(ProbeScreen, LearningTheVisualPairsLeavesTheProbeIDsAlone) {
    const MatchEngine engine;
    VideoAsset near = lookAlike("near", 60.3, 100);
    near.fastFingerprint = partlyApart(5, 60.3);
    const std::vector<VideoAsset> assets = {lookAlike("a", 60, 100), lookAlike("b", 60.2, 100), near,
                                            lookAlike("stranger", 60.1, 200)};
    VisualPairMemo memo;
    EXPECT_EQ(engine.probeCandidateIDs(assets, &memo), engine.probeCandidateIDs(assets));
    EXPECT_EQ(engine.probeCandidateIDs(assets), (std::set<std::string>{"a", "b"}));
}

// A window too busy for one thread: the probe walk is shared out in stretches and finds every pass
// of a walk in one piece, each asset's in window order, also for a caller cancelled before it starts.
TEST(ProbeScreen, AWalkSharedOutFindsEveryPass) {
    // Three videos of other brightness, their copies interleaved in duration order, and two strangers.
    const std::uint8_t fills[] = {60, 130, 200};
    const int copies = 300;
    std::vector<VideoAsset> assets;
    for (int i = 0; i < copies; ++i) {
        assets.push_back(lookAlike("v" + std::to_string(1000 + i), 60.0 + 0.001 * i, fills[i % 3]));
    }
    assets.push_back(lookAlike("w-dark", 60.5, 20));
    assets.push_back(lookAlike("w-bright", 60.6, 250));
    std::set<std::string> copyIDs;
    for (int i = 0; i < copies; ++i) copyIDs.insert(assets[static_cast<std::size_t>(i)].id);

    const MatchEngine engine;
    const auto check = [&](const char* name) {
        VisualPairMemo memo;
        EXPECT_EQ(engine.probeCandidateIDs(assets, &memo), copyIDs) << name;
        ASSERT_EQ(memo.count(), assets.size()) << name; // numbered in list order, which is duration order
        for (VisualPairMemo::Number n = 0; n < memo.count(); ++n) {
            std::vector<VisualPairMemo::Number> expected;
            for (VisualPairMemo::Number m = n + 3; n < copies && m < copies; m += 3) expected.push_back(m);
            EXPECT_EQ(memo.laterMatches(n), expected) << name << ": " << assets[n].id;
        }
    };
    check("running");
    std::stop_source stopped;
    stopped.request_stop();
    const cancellation::Scope cancelled(stopped.get_token());
    check("cancelled");
}

// The byte-identical copies of a cluster member get no pairs beyond their exact group's star: the
// group assembler admits a copy wherever its twin is admitted.
TEST(VisualCandidates, CopiesOfClusterMembersNeedNoPairsOfTheirOwn) {
    const MatchEngine engine;
    auto original = lookAlike("a-original", 60, 100, 5000);
    original.exactHash = "bytes";
    auto copy = exactCopy("b-copy", "/videos/b-copy.mov", "bytes", 5000);
    auto reencoded = lookAlike("c-reencoded", 60.3, 103, 2000);
    auto stranger = lookAlike("d-stranger", 60.2, 200);
    const auto candidates = engine.generateCandidates({stranger, reencoded, copy, original});
    EXPECT_EQ(ids(candidates), (std::vector<std::string>{"a-original::b-copy", "a-original::c-reencoded"}));
    EXPECT_EQ(reasons(candidates), (std::vector<std::string>{"Exact hash", "Fast visual fingerprint"}));

    // Two copies of one video inside one cluster (both fingerprinted) count as one member.
    auto fingerprintedCopy = lookAlike("e-copy", 60, 100, 5000);
    fingerprintedCopy.exactHash = "bytes";
    EXPECT_EQ(ids(engine.generateCandidates({stranger, reencoded, copy, original, fingerprintedCopy})),
              (std::vector<std::string>{"a-original::b-copy", "a-original::e-copy", "a-original::c-reencoded"}));
}

// An exact group of n copies gives the n − 1 pairs of its star with the representative, however
// large it grows.
TEST(ExactCandidates, ExactGroupOfNGivesNMinusOnePairs) {
    const MatchEngine engine;
    for (const int n : {2, 3, 4, 50, 600}) {
        std::vector<VideoAsset> copies;
        for (int i = n - 1; i >= 0; --i) {
            char name[16];
            std::snprintf(name, sizeof name, "c%03d", i);
            copies.push_back(exactCopy(name, std::string("/") + name, "h"));
        }
        const auto candidates = engine.generateCandidates(copies);
        ASSERT_EQ(candidates.size(), static_cast<std::size_t>(n - 1)) << n;
        for (const auto& candidate : candidates) {
            EXPECT_EQ(candidate.leftID, "c000") << n;
            EXPECT_EQ(candidate.reason, "Exact hash") << n;
        }
    }
}

} // namespace
} // namespace veradon
