#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"
#include "core/model/matching/KeeperPolicy.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;
using veradon::test::decision;

namespace {

std::vector<std::string> ids(const std::vector<const VideoAsset*>& pool) {
    std::vector<std::string> out;
    for (const VideoAsset* asset : pool) out.push_back(asset->id);
    return out;
}

std::string keeperID(const KeeperPolicy& policy, const std::vector<VideoAsset>& assets,
                     const std::vector<MatchDecision>& decisions = {}) {
    const VideoAsset* keeper = policy.preferredAsset(assets, decisions);
    return keeper ? keeper->id : "<none>";
}

// Expects the seconds `KeeperPolicy::shortfalls` finds each of `assets` lacking under `decisions`.
void expectShortfalls(const std::string& name, const std::vector<VideoAsset>& assets, const std::vector<double>& expected,
                      const std::vector<MatchDecision>& decisions = {}) {
    std::vector<const VideoAsset*> members;
    for (const VideoAsset& asset : assets) members.push_back(&asset);
    const std::vector<double> lacking = KeeperPolicy::shortfalls(members, decisions);
    ASSERT_EQ(lacking.size(), expected.size()) << name;
    for (std::size_t i = 0; i < lacking.size(); ++i) EXPECT_NEAR(lacking[i], expected[i], 1e-9) << name << " " << i;
}

// Decisions of the kind given between the first asset and every other one.
std::vector<MatchDecision> star(const std::vector<VideoAsset>& assets, MatchKind kind) {
    std::vector<MatchDecision> out;
    for (std::size_t i = 1; i < assets.size(); ++i) out.push_back(decision(assets[0].id, assets[i].id, kind));
    return out;
}

// The original of a group whose copies only its pictures speak for, and a copy made from it:
// newer, the same codec at a higher bit rate.
AssetBuilder originalPicture(std::int64_t width, std::int64_t height) {
    return AssetBuilder("original", "/m/original.mp4").resolution(width, height).codec("h264").bitrate(1'000'000).size(900).modified(1);
}
AssetBuilder copiedPicture(const std::string& id, std::int64_t width, std::int64_t height) {
    return AssetBuilder(id, "/m/" + id + ".mp4").resolution(width, height).codec("h264").bitrate(1'500'000).size(950).modified(9);
}

const std::vector<KeeperPolicy> kAllPolicies = {
    KeeperPolicy::keepFolderPriority({"/A"}), KeeperPolicy::smart(),
    KeeperPolicy::keepLargest(),              KeeperPolicy::keepNewest(),
    KeeperPolicy::keepHighestResolution(),    KeeperPolicy::exactOnly(),
};

} // namespace

TEST(KeeperPolicy, EmptyGroupHasNoKeeperUnderEveryPolicy) {
    for (const KeeperPolicy& policy : kAllPolicies) {
        EXPECT_EQ(policy.preferredAsset(std::vector<VideoAsset>{}, {}), nullptr);
        EXPECT_FALSE(policy.suggestedKeepAssetID(std::vector<VideoAsset>{}, {}).has_value());
        EXPECT_TRUE(policy.equivalentKeeperCandidates(std::vector<VideoAsset>{}, {}).empty());
    }
}

TEST(KeeperPolicy, EqualityComparesCaseAndFolders) {
    EXPECT_EQ(KeeperPolicy::smart(), KeeperPolicy());
    EXPECT_NE(KeeperPolicy::smart(), KeeperPolicy::exactOnly());
    EXPECT_EQ(KeeperPolicy::keepFolderPriority({"/A", "/B"}), KeeperPolicy::keepFolderPriority({"/A", "/B"}));
    EXPECT_NE(KeeperPolicy::keepFolderPriority({"/A", "/B"}), KeeperPolicy::keepFolderPriority({"/B", "/A"}));
}

// Each row: a group, its decisions' kind (none when empty), the smart pool and keeper.
struct SmartCase {
    std::string name;
    std::vector<VideoAsset> assets;
    std::optional<MatchKind> decisionKind;
    std::vector<std::string> expectedPool;
    std::string expectedKeeper;
};

TEST(KeeperPolicy, SmartNarrowingSteps) {
    const std::vector<SmartCase> cases = {
        {"protected copy beats a larger, newer copy",
         {AssetBuilder("p", "/m/p.mov").size(100).modified(1).protectedFlag(),
          AssetBuilder("big", "/m/big.mov").size(900).modified(50)},
         MatchKind::same, {"p"}, "p"},
        {"tagged copy beats a newer, larger, sharper untagged one",
         {AssetBuilder("plain", "/m/plain.mov").resolution(3840, 2160).size(900).modified(50),
          AssetBuilder("tagged", "/m/tagged.mov").resolution(1280, 720).size(100).modified(1).tag("Keep")},
         MatchKind::same, {"tagged"}, "tagged"},
        {"a copy outside a bundle beats one inside",
         {AssetBuilder("in", "/m/L.photoslibrary/in.mov").inBundle().modified(9),
          AssetBuilder("out", "/m/x/out.mov").modified(1)},
         MatchKind::exact, {"out"}, "out"},
        {"all inside bundles: all stay",
         {AssetBuilder("in1", "/m/L.photoslibrary/a/in1.mov").inBundle().modified(1),
          AssetBuilder("in2", "/m/L.photoslibrary/b/in2.mov").inBundle().modified(9)},
         MatchKind::exact, {"in1", "in2"}, "in2"},
        {"4K beats 1080p",
         {AssetBuilder("hd", "/m/hd.mov").resolution(1920, 1080).modified(9),
          AssetBuilder("uhd", "/m/uhd.mov").resolution(3840, 2160).modified(1)},
         MatchKind::same, {"uhd"}, "uhd"},
        {"1080 against 1040 lines narrows nothing",
         {AssetBuilder("a", "/m/a.mov").resolution(1920, 1080).modified(1),
          AssetBuilder("b", "/m/b.mov").resolution(1920, 1040).modified(9)},
         MatchKind::same, {"a", "b"}, "b"},
        {"a pixel ratio of exactly 1.1 narrows",
         {AssetBuilder("a", "/m/a.mov").resolution(1920, 1080).modified(9),
          AssetBuilder("b", "/m/b.mov").resolution(2112, 1080).modified(1)},
         MatchKind::same, {"b"}, "b"},
        {"a pixel ratio just below 1.1 narrows nothing",
         {AssetBuilder("a", "/m/a.mov").resolution(1920, 1080).modified(9),
          AssetBuilder("b", "/m/b.mov").resolution(2111, 1080).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"a zero width switches the resolution stage off",
         {AssetBuilder("a", "/m/a.mov").resolution(3840, 2160).modified(1),
          AssetBuilder("b", "/m/b.mov").resolution(1280, 720).modified(5),
          AssetBuilder("c", "/m/c.mov").resolution(0, 720).modified(9)},
         MatchKind::same, {"a", "b", "c"}, "c"},
        {"30 against 29.97 fps narrows nothing",
         {AssetBuilder("a", "/m/a.mov").frameRate(30).modified(1), AssetBuilder("b", "/m/b.mov").frameRate(29.97).modified(9)},
         MatchKind::same, {"a", "b"}, "b"},
        {"60 against 30 fps keeps 60; a copy without frame rate drops out",
         {AssetBuilder("a", "/m/a.mov").frameRate(30).modified(9), AssetBuilder("b", "/m/b.mov").frameRate(60).modified(1),
          AssetBuilder("c", "/m/c.mov").frameRate(0).modified(9)},
         MatchKind::same, {"b"}, "b"},
        {"25 against 24 fps narrows nothing",
         {AssetBuilder("a", "/m/a.mov").frameRate(25).modified(1), AssetBuilder("b", "/m/b.mov").frameRate(24).modified(9)},
         MatchKind::same, {"a", "b"}, "b"},
        // A copy whose frames repeat its pictures counts the pictures it shows.
        {"60 fps repeating 24 pictures a second against 24 fps narrows nothing",
         {AssetBuilder("a", "/m/a.mov").frameRate(24).pictureRate(24).modified(9),
          AssetBuilder("b", "/m/b.mov").frameRate(60).pictureRate(23.6).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"60 fps showing 57 pictures a second is 60 against 30",
         {AssetBuilder("a", "/m/a.mov").frameRate(30).modified(9), AssetBuilder("b", "/m/b.mov").frameRate(60).pictureRate(57).modified(1)},
         MatchKind::same, {"b"}, "b"},
        {"a copy whose coding noise stirs a held picture goes nowhere ahead of the recording",
         {AssetBuilder("a", "/m/a.mov").frameRate(30).pictureRate(12).modified(9),
          AssetBuilder("b", "/m/b.mov").frameRate(30).pictureRate(30).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"30 fps repeating 24 pictures a second goes with 24 fps against 12",
         {AssetBuilder("a", "/m/a.mov").frameRate(24).modified(1), AssetBuilder("b", "/m/b.mov").frameRate(30).pictureRate(24.4).modified(5),
          AssetBuilder("c", "/m/c.mov").frameRate(12).modified(9)},
         MatchKind::same, {"a", "b"}, "b"},
        {"codec labels differing in case and blanks are one codec",
         {AssetBuilder("a", "/m/a.mov").codec(" H264 \n").bitrate(1'000'000).modified(9),
          AssetBuilder("b", "/m/b.mov").codec("h264").bitrate(1'100'000).modified(1)},
         MatchKind::same, {"b"}, "b"},
        // Across codecs a copy goes before the newest only where no codec's efficiency could
        // reverse it: 1.1 times the bits, and 4 times that more for each generation it lies behind.
        {"two codecs, neither plainly better: the newest",
         {AssetBuilder("a", "/m/a.mov").codec("h264").bitrate(1'300'000).modified(9),
          AssetBuilder("b", "/m/b.mov").codec("hevc").bitrate(1'000'000).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"a later codec with more bits",
         {AssetBuilder("a", "/m/a.mov").codec("h264").bitrate(1'000'000).modified(9),
          AssetBuilder("b", "/m/b.mov").codec("hevc").bitrate(1'100'000).modified(1)},
         MatchKind::same, {"b"}, "b"},
        {"an earlier codec with 4 times the bits a generation behind: not plainly",
         {AssetBuilder("a", "/m/a.mov").codec("h264").bitrate(1'000'000).modified(9),
          AssetBuilder("b", "/m/b.avi").codec("mpeg4").bitrate(4'000'000).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"an earlier codec with 4.4 times the bits a generation behind",
         {AssetBuilder("a", "/m/a.mov").codec("h264").bitrate(1'000'000).modified(9),
          AssetBuilder("b", "/m/b.avi").codec("mpeg4").bitrate(4'400'000).modified(1)},
         MatchKind::same, {"b"}, "b"},
        {"a newer q-31 MPEG-4 copy of an H.264 original",
         {AssetBuilder("original", "/m/original.mp4").codec("h264").bitrate(1'372'000).modified(1),
          AssetBuilder("copy", "/m/copy.avi").codec("mpeg4").bitrate(174'000).modified(9)},
         MatchKind::same, {"original"}, "original"},
        {"byte-identical originals stay together before a copy in another codec",
         {AssetBuilder("original", "/m/original.webm").codec("vp9").bitrate(250'000).modified(1),
          AssetBuilder("twin", "/m/twin.webm").codec("vp9").bitrate(250'000).modified(2),
          AssetBuilder("copy", "/m/copy.mp4").codec("h264").bitrate(31'000).modified(9)},
         MatchKind::same, {"original", "twin"}, "twin"},
        {"a codec not known switches the encoding step off",
         {AssetBuilder("a", "/m/a.mov").codec("h264").bitrate(1'000'000).modified(9),
          AssetBuilder("b", "/m/b.mov").codec("newcodec").bitrate(9'000'000).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"a bit rate missing across codecs switches the encoding step off",
         {AssetBuilder("a", "/m/a.mov").codec("h264").bitrate(std::nullopt).modified(9),
          AssetBuilder("b", "/m/b.mov").codec("hevc").bitrate(9'000'000).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"bit rates 5 % apart narrow nothing and do not fall back to sizes",
         {AssetBuilder("a", "/m/a.mov").bitrate(1'000'000).size(100).modified(9),
          AssetBuilder("b", "/m/b.mov").bitrate(1'050'000).size(900).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"a bit rate missing on one copy narrows nothing",
         {AssetBuilder("a", "/m/a.mov").bitrate(std::nullopt).size(100).modified(9),
          AssetBuilder("b", "/m/b.mov").bitrate(9'000'000).size(900).modified(1)},
         MatchKind::same, {"a", "b"}, "a"},
        {"no bit rates: sizes 1150 and 1000 keep the larger",
         {AssetBuilder("a", "/m/a.mov").size(1000).modified(9), AssetBuilder("b", "/m/b.mov").size(1150).modified(1)},
         MatchKind::same, {"b"}, "b"},
        {"no bit rates: sizes 1149 and 1000 keep both",
         {AssetBuilder("a", "/m/a.mov").size(1000).modified(1), AssetBuilder("b", "/m/b.mov").size(1149).modified(9)},
         MatchKind::same, {"a", "b"}, "b"},
        {"a group without decisions still runs the quality steps",
         {AssetBuilder("hd", "/m/hd.mov").resolution(1920, 1080).modified(9),
          AssetBuilder("uhd", "/m/uhd.mov").resolution(3840, 2160).modified(1)},
         std::nullopt, {"uhd"}, "uhd"},
        {"a materially better encoding outranks a deeper folder",
         {AssetBuilder("original", "/lib/clip.mp4").resolution(640, 480).codec("h264").bitrate(924'000).modified(9),
          AssetBuilder("export", "/lib/Phone/Exports/clip.mp4").resolution(640, 480).codec("h264").bitrate(150'000).modified(1)},
         MatchKind::same, {"original"}, "original"},
        {"encodings 5 % apart leave the choice to the deeper folder",
         {AssetBuilder("shallow", "/lib/a.mp4").codec("h264").bitrate(1'050'000).modified(9),
          AssetBuilder("deep", "/lib/x/b.mp4").codec("h264").bitrate(1'000'000).modified(1)},
         MatchKind::same, {"deep"}, "deep"},
        {"an all-exact group ignores quality: the deepest folder wins",
         {AssetBuilder("shallow", "/m/shallow.mov").resolution(3840, 2160).size(900).frameRate(60).modified(9),
          AssetBuilder("deep", "/m/x/y/deep.mov").resolution(1280, 720).size(100).frameRate(24).modified(1)},
         MatchKind::exact, {"deep"}, "deep"},
        {"folder depth resolves dot components without the disk",
         {AssetBuilder("dots", "/m/x/y/../../dots.mov").modified(9), AssetBuilder("real", "/m/q/real.mov").modified(1)},
         MatchKind::exact, {"real"}, "real"},
        {"an all-exact group at one depth: the newest wins",
         {AssetBuilder("old", "/m/a/old.mov").modified(1), AssetBuilder("new", "/m/b/new.mov").modified(9)},
         MatchKind::exact, {"old", "new"}, "new"},
    };
    for (const SmartCase& c : cases) {
        const std::vector<MatchDecision> decisions = c.decisionKind ? star(c.assets, *c.decisionKind) : std::vector<MatchDecision>{};
        for (const KeeperPolicy& policy : {KeeperPolicy::smart(), KeeperPolicy::exactOnly()}) {
            const auto pool = policy.equivalentKeeperCandidates(c.assets, decisions);
            EXPECT_EQ(ids(pool), c.expectedPool) << c.name;
            EXPECT_EQ(keeperID(policy, c.assets, decisions), c.expectedKeeper) << c.name;
            EXPECT_EQ(policy.suggestedKeepAssetID(c.assets, decisions), std::optional<std::string>(c.expectedKeeper)) << c.name;
        }
    }
}

TEST(KeeperPolicy, SimpleOrderings) {
    const std::vector<VideoAsset> group = {
        AssetBuilder("small-new", "/m/a.mov").size(100).resolution(3840, 2160).modified(90),
        AssetBuilder("large-old", "/m/b.mov").size(900).resolution(1920, 1080).modified(10),
        AssetBuilder("large-new", "/m/c.mov").size(900).resolution(1920, 1080).modified(20),
        AssetBuilder("protected", "/m/d.mov").size(50).resolution(640, 480).modified(5).protectedFlag(),
    };
    EXPECT_EQ(keeperID(KeeperPolicy::keepLargest(), group), "large-new");
    EXPECT_EQ(keeperID(KeeperPolicy::keepNewest(), group), "small-new");
    EXPECT_EQ(keeperID(KeeperPolicy::keepHighestResolution(), group), "small-new");
    EXPECT_EQ(keeperID(KeeperPolicy::smart(), group, star(group, MatchKind::same)), "protected");
    // Policies other than smart and exactOnly have a one-copy pool.
    EXPECT_EQ(ids(KeeperPolicy::keepLargest().equivalentKeeperCandidates(group, {})), std::vector<std::string>{"large-new"});

    const std::vector<VideoAsset> sameResolution = {
        AssetBuilder("a", "/m/a.mov").size(100).resolution(1920, 1080).modified(90),
        AssetBuilder("b", "/m/b.mov").size(200).resolution(1920, 1080).modified(10),
    };
    EXPECT_EQ(keeperID(KeeperPolicy::keepHighestResolution(), sameResolution), "b");
}

TEST(KeeperPolicy, DatesFallBackAndTiesGoToTheSmallerNormalizedPath) {
    // Content modification date, else creation date; an undated copy ranks behind every dated one.
    const std::vector<VideoAsset> dated = {
        AssetBuilder("none", "/m/a.mov"),
        AssetBuilder("created", "/m/b.mov").created(-1e12),
        AssetBuilder("modified", "/m/c.mov").created(500).modified(100),
        AssetBuilder("middle", "/m/d.mov").modified(300),
    };
    EXPECT_EQ(keeperID(KeeperPolicy::keepNewest(), dated), "middle"); // creation 500 is not read when modified
    EXPECT_EQ(keeperID(KeeperPolicy::keepNewest(), {dated[0], dated[1], dated[2]}), "modified");
    EXPECT_EQ(keeperID(KeeperPolicy::keepNewest(), {dated[0], dated[1]}), "created");

    // Equal dates: the smaller path, compared in composed form (NFD "é" sorts after "f" once composed).
    const std::vector<VideoAsset> tie = {
        AssetBuilder("decomposed", "/m/e\xCC\x81.mov").modified(5),
        AssetBuilder("f", "/m/f.mov").modified(5),
    };
    EXPECT_EQ(keeperID(KeeperPolicy::keepNewest(), tie), "f");
    const std::vector<VideoAsset> undated = {AssetBuilder("b", "/v/B/clip.mov"), AssetBuilder("a", "/v/A/clip.mov")};
    EXPECT_EQ(keeperID(KeeperPolicy::keepNewest(), undated), "a");

    // Identical keys: the earlier copy of the input wins.
    const std::vector<VideoAsset> same = {AssetBuilder("first", "/m/x.mov").size(5), AssetBuilder("second", "/m/x.mov").size(5)};
    for (const KeeperPolicy& policy : kAllPolicies) EXPECT_EQ(keeperID(policy, same), "first");
}

TEST(KeeperPolicy, FolderPriority) {
    const KeeperPolicy policy = KeeperPolicy::keepFolderPriority({"/A", "/B"});
    const VideoAsset inA = AssetBuilder("inA", "/A/x/a.mov").size(10);
    const VideoAsset inB = AssetBuilder("inB", "/B/b.mov").size(20);
    const VideoAsset outsideLarge = AssetBuilder("outLarge", "/C/c.mov").size(900).modified(1);
    const VideoAsset outsideNew = AssetBuilder("outNew", "/D/d.mov").size(900).modified(9);
    const VideoAsset outsideSmall = AssetBuilder("outSmall", "/E/e.mov").size(100).modified(99);
    EXPECT_EQ(keeperID(policy, {outsideLarge, inB}), "inB");
    EXPECT_EQ(keeperID(policy, {inB, inA}), "inA");
    EXPECT_EQ(keeperID(policy, {outsideSmall, outsideLarge, outsideNew}), "outNew");
    // The folder itself and every folder below it; not a folder whose name only begins the same way.
    const KeeperPolicy keep = KeeperPolicy::keepFolderPriority({"/lib/Keep"});
    const VideoAsset inKeep = AssetBuilder("keep", "/lib/Keep/clip.mp4").size(5).modified(1);
    const VideoAsset big = AssetBuilder("big", "/Other/big.mov").size(900);
    EXPECT_EQ(keeperID(keep, {AssetBuilder("old", "/lib/Keep old/clip.mp4").size(5).modified(9), inKeep}), "keep");
    EXPECT_EQ(keeperID(keep, {big, AssetBuilder("keeper", "/lib/Keeper/k.mov").size(1)}), "big");
    EXPECT_EQ(keeperID(keep, {big, AssetBuilder("below", "/lib/Keep/2019/a/k.mov").size(1)}), "below");
    EXPECT_EQ(keeperID(KeeperPolicy::keepFolderPriority({"/"}), {big, inKeep}), "big");
}

// A damaged copy, and a copy cut short by more than a frame or two, are never kept over a sound,
// complete one, under any policy: not for pixels, bit rate, size, date, folder, protection or tag.
// Damage goes first: an intact copy a second short is kept over a complete damaged one.
TEST(KeeperPolicy, DamageAndThenCompletenessComeBeforeEveryOtherRule) {
    // Everything any policy looks for but soundness: under /A, protected, tagged, sharper, larger,
    // denser, newer.
    const auto favoured = [](std::string id) {
        return AssetBuilder(id, "/A/x/" + id + ".mov").resolution(3840, 2160).size(900).bitrate(9e6).codec("h264")
            .frameRate(25).modified(90).protectedFlag().tag("Keep").duration(60);
    };
    const auto plain = [](std::string id) {
        return AssetBuilder(id, "/B/" + id + ".mov").resolution(1920, 1080).size(100).bitrate(1e6).codec("h264")
            .frameRate(25).modified(1).duration(60);
    };
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"a damaged copy loses to an intact one", {favoured("damaged").damagedSamples(2), plain("intact")}, "intact"},
        {"of two damaged copies the less damaged is kept",
         {favoured("worse").damagedSamples(5), plain("better").damagedSamples(1)}, "better"},
        {"a copy a second short loses to the complete one", {favoured("trimmed").duration(59), plain("complete")}, "complete"},
        {"a copy two frames short still counts as complete", {favoured("near").duration(59.92), plain("complete")}, "near"},
        {"an intact copy a second short beats a complete damaged one",
         {favoured("damaged").damagedSamples(1), plain("trimmed").duration(59)}, "trimmed"},
    };
    for (const Case& c : cases) {
        for (const KeeperPolicy& policy : kAllPolicies) {
            EXPECT_EQ(keeperID(policy, c.assets, star(c.assets, MatchKind::same)), c.keeper)
                << c.name << " under policy " << static_cast<int>(policy.kind());
        }
        EXPECT_EQ(ids(KeeperPolicy::smart().equivalentKeeperCandidates(c.assets, star(c.assets, MatchKind::same))),
                  std::vector<std::string>{c.keeper})
            << c.name;
    }
}

// "A frame or two": 2.5 frames at the copy's own rate (25 per second when unknown), never below 0.1 s.
TEST(KeeperPolicy, ACopyIsShortenedPastTwoAndAHalfFramesOrATenthOfASecond) {
    struct Case {
        double frameRate;
        double missing;
        bool shortened;
    };
    const std::vector<Case> cases = {
        {25, 0.099, false}, {25, 0.101, true}, {10, 0.249, false}, {10, 0.251, true},
        {60, 0.099, false}, {60, 0.101, true}, {0, 0.099, false},  {0, 0.101, true},
    };
    for (const Case& c : cases) {
        const VideoAsset copy = AssetBuilder("c", "/m/c.mov").frameRate(c.frameRate).duration(100 - c.missing);
        EXPECT_EQ(KeeperPolicy::isShortened(copy, 100), c.shortened) << c.frameRate << " fps, " << c.missing << " s";
    }
}

// Two copies' samples show the same moments only when neither is shortened and their frames keep
// step over the whole length: within a quarter of a frame, a rate not known counting as any.
TEST(KeeperPolicy, CopiesAreSampledAtTheSameMomentsOnlyAtOneFrameRateAndLength) {
    struct Case {
        const char* name;
        double frameRate;
        double otherFrameRate;
        double duration;
        double otherDuration;
        bool same;
    };
    const std::vector<Case> cases = {
        {"one rate, one length", 30, 30, 8, 8, true},
        {"half the frame rate", 30, 15, 8, 8, false},
        {"10 fps", 30, 10, 8, 8, false},
        {"29.97 against 30 over 8 s: under a quarter of a frame apart at the end", 30, 30000.0 / 1001, 8, 8, true},
        {"29.97 against 30 over 12 s", 30, 30000.0 / 1001, 12, 12, false},
        {"a rate not known", 30, 0, 8, 8, true},
        {"one rate, shortened", 30, 30, 8, 7.8, false},
    };
    for (const Case& c : cases) {
        const VideoAsset original = AssetBuilder("a", "/m/a.mov").frameRate(c.frameRate).duration(c.duration);
        const VideoAsset copy = AssetBuilder("b", "/m/b.mov").frameRate(c.otherFrameRate).duration(c.otherDuration);
        EXPECT_EQ(KeeperPolicy::sampledAtSameMoments(original, copy), c.same) << c.name;
        EXPECT_EQ(KeeperPolicy::sampledAtSameMoments(copy, original), c.same) << c.name;
    }
}

// Completeness is judged on the pictures' own span, black at either end not counted: a longer sound
// track, a container's rounding or black padding shortens no copy, a file whose data stops before
// its stated length is short by what it lacks. Where some copy's black ends were never looked for,
// every copy is judged by its pictures; where some copy's pictures were never measured, by its
// stated length.
TEST(KeeperPolicy, ShortfallsAreMeasuredOnThePictures) {
    const auto copy = [](std::string id, double stated, std::optional<double> pictures,
                         std::optional<double> content = std::nullopt) {
        AssetBuilder builder(id, "/m/" + id + ".mp4");
        builder.frameRate(25).duration(stated);
        if (pictures) builder.pictureLength(*pictures);
        if (content) builder.contentLength(*content);
        return builder;
    };
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::vector<double> shortfalls;
    };
    const std::vector<Case> cases = {
        {"a sound track a second longer than the pictures", {copy("music", 31, 30), copy("plain", 30, 30)}, {0, 0}},
        {"a container length read a third of a second long", {copy("avi", 29.6, 29.6), copy("mp4", 29.934, 29.6)}, {0, 0}},
        {"a download stopped at 97 %", {copy("cut", 60, 57.56), copy("whole", 60, 60)}, {2.44, 0}},
        {"a copy trimmed a second", {copy("trimmed", 50, 50), copy("whole", 51, 51)}, {1, 0}},
        {"a copy never measured: stated lengths for all", {copy("old", 59, std::nullopt), copy("new", 60, 59)}, {1, 0}},
        {"a byte-identical copy stands in for its twin",
         {copy("music", 31, 30).exactHash("h"), copy("twin", 31, std::nullopt).exactHash("h"), copy("plain", 30, 30)},
         {0, 0, 0}},
        {"0.2 s of black added at the end", {copy("original", 30, 30, 30), copy("padded", 30.2, 30.2, 30)}, {0, 0}},
        {"a second of black added at the start", {copy("original", 30, 30, 30), copy("padded", 31, 31, 30.04)}, {0, 0}},
        {"a fade to black cut off", {copy("faded", 32, 32, 29.5), copy("cut", 29.6, 29.6, 29.5)}, {0, 0}},
        {"a second of pictures cut off before the black", {copy("whole", 32, 32, 30), copy("cut", 31, 31, 29)}, {0, 1}},
        {"black ends looked for in one copy only: the pictures decide",
         {copy("original", 30, 30), copy("padded", 30.2, 30.2, 30)}, {0.2, 0}},
        {"a byte-identical copy stands in for its twin's black ends",
         {copy("padded", 30.2, 30.2, 30).exactHash("p"), copy("twin", 30.2, 30.2).exactHash("p"), copy("original", 30, 30, 30)},
         {0, 0, 0}},
    };
    for (const Case& c : cases) expectShortfalls(c.name, c.assets, c.shortfalls);
    // The copy whose data stops early is kept by no policy, though every policy would prefer it.
    const std::vector<VideoAsset> stopped = {
        copy("cut", 60, 57.56).size(900).bitrate(9e6).resolution(1920, 1080).modified(90).codec("h264"),
        copy("whole", 60, 60).size(100).bitrate(1e6).resolution(1280, 720).modified(1).codec("h264")};
    for (const KeeperPolicy& policy : kAllPolicies) {
        EXPECT_EQ(keeperID(policy, stopped, star(stopped, MatchKind::same)), "whole") << static_cast<int>(policy.kind());
    }
}

// Content meeting an edge at `edge`, settling at each level (2, 4, 8, 16, 32, 48) as `settled`, a
// picture of `level` at that edge.
EdgeSettling settling(double edge, std::array<double, EdgeSettling::kLevels> settled, std::uint8_t level, bool held = true) {
    EdgeSettling s;
    s.contentEdge = edge;
    s.held = held;
    s.settled = settled;
    s.picture.fill(level);
    return s;
}

// A copy at 30 frames a second whose content, of `pictures` seconds, was measured to settle so at its ends.
VideoAsset settledCopy(const std::string& id, double pictures, double content, std::optional<EdgeSettling> start,
                       std::optional<EdgeSettling> end) {
    AssetBuilder builder(id, "/m/" + id + ".mp4");
    builder.frameRate(30).duration(pictures).pictureLength(pictures).contentLength(content);
    if (start) builder.startSettling(*start);
    if (end) builder.endSettling(*end);
    return builder;
}

// Two copies whose settling at an end leaves the first lacking `shortfalls` seconds against the second.
struct SettledPair {
    std::string name;
    std::vector<VideoAsset> assets;
    std::vector<double> shortfalls;
};

void expectSettledPairs(const std::vector<SettledPair>& cases) {
    for (const SettledPair& c : cases) {
        expectShortfalls(c.name, c.assets, c.shortfalls);
        const VideoAsset* const pair[] = {&c.assets[0], &c.assets[1]};
        EXPECT_EQ(KeeperPolicy::holdsAll(c.assets[0], c.assets[1], pair), c.shortfalls[0] == 0) << c.name;
    }
}

// A copy whose content reads longer only because its coding keeps a held last picture looking like
// motion lacks nothing the others show: where another copy's held picture runs on over that stretch,
// the two copies end on one picture as far as coding tells and the longer copy's pictures lie within
// the loosest likeness of its last one where that copy's content ends, neither copy is shorter. A
// cut, a last picture of its own, pictures that still move there, black at either end or an end not
// measured leave the lengths as they read.
TEST(KeeperPolicy, AHeldEndIsJudgedAcrossTheCopies) {
    const auto copy = [](std::string id, double pictures, double content, std::optional<EdgeSettling> end) {
        return settledCopy(id, pictures, content, std::nullopt, end);
    };
    const EdgeSettling original = settling(6.0, {6.0, 6.0, 6.0, 6.0, 6.0, 6.0}, 100);
    // Within 4 levels of the original's last picture, and within 4 levels of its own from 6 s on.
    const EdgeSettling starved = settling(7.3, {7.3, 6.0, 6.0, 6.0, 6.0, 6.0}, 105);
    expectSettledPairs({
        {"a starved copy's noise on the held picture", {copy("original", 7.5, 6.0, original), copy("starved", 7.5, 7.3, starved)}, {0, 0}},
        {"a copy ending on the original's picture to a level that refines it by a few levels",
         {copy("original", 7.5, 6.0, original), copy("refining", 7.5, 7.3, settling(7.3, {7.3, 6.0, 6.0, 6.0, 6.0, 6.0}, 102))}, {0, 0}},
        // A starved copy lags behind the motion that stopped at 6 s, and its last picture lies 13
        // levels off the original's.
        {"a copy starved further, lagging behind by more than its last picture lies off",
         {copy("original", 7.5, 6.0, original), copy("lagging", 7.5, 7.3, settling(7.3, {7.3, 7.2, 6.3, 6.0, 6.0, 6.0}, 113))}, {0, 0}},
        {"the longer copy's pictures still move past the loosest likeness",
         {copy("original", 7.5, 6.0, original), copy("moving", 7.5, 7.3, settling(7.3, {7.3, 7.2, 7.0, 6.8, 6.8, 6.8}, 105))}, {1.3, 0}},
        // A frozen tail shows a picture from before the end, a few levels of motion off the last one.
        {"last pictures further apart than coding sets two copies apart",
         {copy("original", 7.5, 6.0, original), copy("other", 7.5, 7.3, settling(7.3, {7.3, 6.0, 6.0, 6.0, 6.0, 6.0}, 120))}, {1.3, 0}},
        {"the shorter copy's pictures stop where its content ends",
         {copy("cut", 6.0, 6.0, settling(6.0, {6.0, 6.0, 6.0, 6.0, 6.0, 6.0}, 100)), copy("starved", 7.5, 7.3, starved)}, {1.3, 0}},
        // Its held picture stands for the starved copy's noise as far as its pictures run.
        {"the shorter copy's pictures stop within the other's noise on the held picture",
         {copy("cut", 7.0, 6.0, original), copy("starved", 7.5, 7.3, starved)}, {0.3, 0}},
        {"the longer copy's content ends at black pictures",
         {copy("original", 7.5, 6.0, original), copy("faded", 7.5, 7.3, settling(7.3, {7.3, 6.0, 6.0, 6.0, 6.0, 6.0}, 105, false))}, {1.3, 0}},
        {"the shorter copy's content ends at black pictures",
         {copy("faded", 7.5, 6.0, settling(6.0, {6.0, 6.0, 6.0, 6.0, 6.0, 6.0}, 100, false)), copy("starved", 7.5, 7.3, starved)}, {1.3, 0}},
        {"an end whose settling was never measured", {copy("original", 7.5, 6.0, std::nullopt), copy("starved", 7.5, 7.3, starved)}, {1.3, 0}},
    });
}

// The same at the start: a copy whose coding makes a held first picture read as moving lacks nothing
// where another copy's held first picture stands for that stretch, as far as coding tells; a starved
// copy's first picture may lie further off, and its pictures then drift as far as it lies off and
// as far as coding sets two copies apart more (within the loosest likeness). A copy cut where its pictures move, a first picture of its
// own, pictures that move before the other copy's content begins, black there or a start not
// measured leave the lengths as they read; a copy held at both ends reads as long as the other at both.
TEST(KeeperPolicy, AHeldStartIsJudgedAcrossTheCopies) {
    const auto copy = [](std::string id, double pictures, double content, std::optional<EdgeSettling> start,
                         std::optional<EdgeSettling> end = std::nullopt) { return settledCopy(id, pictures, content, start, end); };
    // Held for its first 1.5 s; the starved copy reads as moving from 0.4 s at the finest levels,
    // within 16 levels of its first picture until 1.7 s.
    const EdgeSettling original = settling(1.5, {1.53, 1.53, 1.6, 1.7, 1.87, 2.07}, 100);
    const EdgeSettling starved = settling(0.4, {0.43, 0.43, 1.57, 1.7, 1.7, 1.7}, 105);
    expectSettledPairs({
        {"a starved copy's noise on the held picture", {copy("original", 7.5, 6.0, original), copy("starved", 7.5, 7.1, starved)}, {0, 0}},
        {"the longer copy's pictures move before the other's content begins",
         {copy("original", 7.5, 6.0, original), copy("moving", 7.5, 7.1, settling(0.4, {0.43, 0.5, 0.6, 0.8, 0.8, 0.8}, 105))}, {1.1, 0}},
        // Starved further, its first picture lies 32 levels off the original's, and its pictures
        // drift by up to that until the zoom begins.
        {"a copy whose first picture lies as far off as its pictures drift",
         {copy("original", 7.5, 6.0, original), copy("thumbnail", 7.5, 7.5, settling(0, {0.03, 0.07, 0.1, 0.7, 1.77, 2.07}, 132))},
         {0, 0}},
        {"a copy whose pictures drift further than its first picture lies off",
         {copy("original", 7.5, 6.0, original), copy("drifting", 7.5, 7.5, settling(0, {0.03, 0.07, 0.1, 0.7, 1.0, 2.07}, 132))},
         {1.5, 0}},
        // Its first picture 17 levels off the original's, a thumbnail's pictures drift by up to 32
        // levels of it as they come to show the original's picture, within coding of it.
        {"a copy whose first picture lies just past coding off, its pictures drifting as far and coding more",
         {copy("original", 7.5, 6.0, original), copy("thumbnail", 7.5, 7.1, settling(0.4, {0.43, 0.43, 0.43, 0.9, 1.7, 1.7}, 117))}, {0, 0}},
        {"a copy whose first picture lies a few levels off, its pictures drifting past coding",
         {copy("original", 7.5, 6.0, original), copy("moving", 7.5, 7.1, settling(0.4, {0.43, 0.43, 0.43, 0.9, 1.7, 1.7}, 110))}, {1.1, 0}},
        // Starved further still, its first picture lies 50 to 60 levels off the original's, and
        // its pictures stay within the loosest likeness of it until the zoom begins.
        {"a copy whose first picture lies past the loosest likeness, its pictures within it",
         {copy("original", 7.5, 6.0, original), copy("starved", 7.5, 7.1, settling(0.4, {0.43, 0.43, 1.57, 1.7, 1.9, 2.1}, 150))}, {0, 0}},
        {"a copy whose first picture lies 60 levels off, its pictures within the loosest likeness",
         {copy("original", 7.5, 6.0, original), copy("thumbnail", 7.5, 7.5, settling(0, {0.03, 0.07, 0.1, 0.3, 0.9, 1.7}, 161))}, {0, 0}},
        {"a copy whose first picture lies past the loosest likeness, its pictures past it too",
         {copy("original", 7.5, 6.0, original), copy("drifting", 7.5, 7.5, settling(0, {0.03, 0.07, 0.1, 0.3, 0.9, 1.0}, 161))}, {1.5, 0}},
        {"first pictures further apart than coding and the loosest likeness together",
         {copy("original", 7.5, 6.0, original), copy("other", 7.5, 7.1, settling(0.4, {0.43, 0.43, 1.57, 1.7, 1.9, 2.1}, 166))}, {1.1, 0}},
        {"the longer copy's content begins after black pictures",
         {copy("original", 7.5, 6.0, original), copy("faded", 7.5, 7.1, settling(0.4, {0.43, 0.43, 1.57, 1.7, 1.7, 1.7}, 105, false))}, {1.1, 0}},
        {"the shorter copy's content begins after black pictures",
         {copy("faded", 7.5, 6.0, settling(1.5, {1.53, 1.53, 1.6, 1.7, 1.7, 1.7}, 100, false)), copy("starved", 7.5, 7.1, starved)}, {1.1, 0}},
        {"a start whose settling was never measured", {copy("original", 7.5, 6.0, std::nullopt), copy("starved", 7.5, 7.1, starved)}, {1.1, 0}},
        // Both move from their first picture, the cut copy's a few levels on from the original's.
        {"a copy cut where its pictures move",
         {copy("original", 6.0, 6.0, settling(0, {0.03, 0.03, 0.1, 0.2, 0.2, 0.2}, 100)), copy("cut", 5.8, 5.8, settling(0, {0.03, 0.03, 0.1, 0.2, 0.2, 0.2}, 110))},
         {0, 0.2}},
        {"held at both ends against a copy whose noise moves at both",
         {copy("original", 7.5, 4.5, original, settling(6.0, {6.0, 6.0, 6.0, 6.0, 6.0, 6.0}, 90)),
          copy("starved", 7.5, 6.9, starved, settling(7.3, {7.3, 6.0, 6.0, 6.0, 6.0, 6.0}, 95))},
         {0, 0}},
    });
}

// A grade with a strong curve in the shadows turns the dim end of a fade to black a few frames
// sooner: where the copy's pictures still show something (more than 2 levels above its own black)
// while the other copy's stand no more than 8 levels above theirs, it lacks nothing there. Black
// that starts where the other's pictures are brighter, pictures that stop within the fade, or an
// edge either copy reaches at a held picture leave the lengths as they read.
TEST(KeeperPolicy, AFadeItsToneTurnsToBlackSoonerIsJudgedAcrossTheCopies) {
    // A fade to black over the last second of 12 s at 30 frames a second, and the same fade from black.
    const EdgeSettling fadeOut = settling(11.967, {11.933, 11.9, 11.833, 11.7, 11.367, 11.067}, 16, false);
    const EdgeSettling fadeIn = settling(0.067, {0.067, 0.1, 0.2, 0.367, 0.767, 2.07}, 16, false);
    const auto ending = [](std::string id, double pictures, double content, EdgeSettling end) {
        return settledCopy(id, pictures, content, std::nullopt, end);
    };
    const auto starting = [](std::string id, double content, EdgeSettling start) {
        return settledCopy(id, 12, content, start, std::nullopt);
    };
    const auto held = [](EdgeSettling edge) {
        edge.held = true;
        return edge;
    };
    const EdgeSettling crushedOut = settling(11.767, {11.933, 11.9, 11.8, 11.633, 11.3, 11.033}, 14, false);
    const EdgeSettling crushedIn = settling(0.267, {0.133, 0.167, 0.267, 0.467, 0.933, 2.07}, 14, false);
    expectSettledPairs({
        {"a fade out its tone crushes", {ending("graded", 12, 11.7, crushedOut), ending("original", 12, 11.9, fadeOut)}, {0, 0}},
        {"a fade in its tone crushes", {starting("graded", 11.7, crushedIn), starting("original", 11.9, fadeIn)}, {0, 0}},
        {"black out where the other's pictures stand above 8 levels",
         {ending("darker", 12, 11.7, settling(11.767, {11.8, 11.767, 11.7, 11.6, 11.3, 11.033}, 14, false)), ending("original", 12, 11.9, fadeOut)},
         {0.2, 0}},
        {"black in where the other's pictures stand above 8 levels",
         {starting("darker", 11.7, settling(0.267, {0.25, 0.267, 0.3, 0.467, 0.933, 2.07}, 14, false)), starting("original", 11.9, fadeIn)},
         {0.2, 0}},
        // Its pictures run 0.033 s past its black, as far as they go.
        {"pictures that stop within the fade", {ending("cut", 11.8, 11.7, crushedOut), ending("original", 12, 11.9, fadeOut)}, {0.167, 0}},
        {"the other copy's content ends at a held picture",
         {ending("graded", 12, 11.7, crushedOut), ending("original", 12, 11.9, held(fadeOut))}, {0.2, 0}},
        {"the copy's own content begins at a held picture",
         {starting("graded", 11.7, held(crushedIn)), starting("original", 11.9, fadeIn)}, {0.2, 0}},
    });
}

// Two lengths of one span of pictures may differ by two frames of each copy (each end is placed to
// within a frame of its own copy), and by a tenth of a second at least: within that no copy is
// shorter, beyond it the copy is.
TEST(KeeperPolicy, LengthsWithinTwoFramesOfEachCopyAreOneLength) {
    struct Case {
        double shortRate;
        double longRate;
        double missing;
        bool shorter;
    };
    const std::vector<Case> cases = {
        {25, 25, 0.159, false}, {25, 25, 0.161, true},  {10, 25, 0.279, false}, {10, 25, 0.281, true},
        {25, 10, 0.279, false}, {60, 60, 0.099, false}, {60, 60, 0.101, true},  {0, 0, 0.159, false},
        {0, 0, 0.161, true},    {24, 60, 0.115, false}, {24, 60, 0.118, true},
    };
    for (const Case& c : cases) {
        const VideoAsset shortCopy = AssetBuilder("short", "/m/s.mp4").frameRate(c.shortRate).duration(40 - c.missing).pictureLength(40 - c.missing);
        const VideoAsset longCopy = AssetBuilder("long", "/m/l.mp4").frameRate(c.longRate).duration(40).pictureLength(40);
        const VideoAsset* const pair[] = {&shortCopy, &longCopy};
        const std::vector<double> lacking = KeeperPolicy::shortfalls(pair);
        EXPECT_EQ(lacking[0] > 0, c.shorter) << c.shortRate << " and " << c.longRate << " fps, " << c.missing << " s";
        EXPECT_EQ(lacking[1], 0) << c.shortRate << " and " << c.longRate << " fps";
    }
}

// Copies that a same-video decision finds to show one span of pictures at two paces lack nothing
// against each other, and so are no reason to keep one over the other: each counts as long as the
// longest of them, also through a third copy. A probable decision, or a same one that found no
// change of pace, leaves the lengths as measured.
TEST(KeeperPolicy, AChangeOfPaceShortensNoCopy) {
    const auto copy = [](std::string id, double length) {
        return AssetBuilder(id, "/m/" + id + ".mp4").frameRate(25).duration(length).pictureLength(length);
    };
    const auto paced = [](std::string left, std::string right, MatchKind kind = MatchKind::same) {
        MatchDecision found = decision(left, right, kind);
        found.paceChanged = true;
        return found;
    };
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::vector<MatchDecision> decisions;
        std::vector<double> shortfalls;
    };
    const std::vector<Case> cases = {
        {"played 2 % faster", {copy("original", 20), copy("faster", 19.6)}, {paced("original", "faster")}, {0, 0}},
        {"played 2 % slower", {copy("original", 20), copy("slower", 20.4)}, {paced("slower", "original")}, {0, 0}},
        {"cut, as far as the decision can tell", {copy("original", 20), copy("cut", 19.6)},
         {decision("original", "cut", MatchKind::same)}, {0, 0.4}},
        {"a probable pair says nothing of its pace", {copy("original", 20), copy("faster", 19.6)},
         {paced("original", "faster", MatchKind::probable)}, {0, 0.4}},
        {"no decisions at all", {copy("original", 20), copy("faster", 19.6)}, {}, {0, 0.4}},
        {"a faster copy and a cut one",
         {copy("original", 20), copy("faster", 19.6), copy("cut", 19.6)},
         {paced("original", "faster"), decision("original", "cut", MatchKind::same), decision("faster", "cut", MatchKind::same)},
         {0, 0, 0.4}},
        {"a pace found through a third copy",
         {copy("original", 20), copy("faster", 19.7), copy("fastest", 19.6)},
         {paced("original", "faster"), paced("faster", "fastest")},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        expectShortfalls(c.name, c.assets, c.shortfalls, c.decisions);
    }
    // The longer copy is kept over the better encoding, whatever the pace: it may hold pictures the
    // other lacks.
    const std::vector<VideoAsset> group = {copy("original", 20).size(100).bitrate(1e6).modified(1),
                                           copy("faster", 19.6).size(900).bitrate(9e6).modified(9)};
    EXPECT_EQ(keeperID(KeeperPolicy::smart(), group, {paced("original", "faster")}), "original");
    EXPECT_EQ(keeperID(KeeperPolicy::smart(), group, {decision("original", "faster", MatchKind::same)}), "original");
}

// The keeper holds all every other copy holds: no fewer intact samples, a span no shorter by more
// than two frames of each, sound where another has sound (a sound not known of is none, so a record
// made before sound was asked about outranks no copy known to have it, and among such records
// nothing changes). Quality decides among the copies that hold all. Where no copy holds all, the
// group needs review; the copy shown as keeper then is the intact and complete one as before.
TEST(KeeperPolicy, TheKeeperHoldsAllEveryOtherCopyHolds) {
    const auto copy = [](std::string id, double length) {
        return AssetBuilder(id, "/m/" + id + ".mp4").frameRate(25).duration(length).pictureLength(length).size(100).bitrate(1e6).modified(1);
    };
    // Better encoded and newer: what quality and dates would keep.
    const auto better = [&](std::string id, double length) { return copy(id, length).size(900).bitrate(9e6).modified(9); };
    MatchDecision paced = decision("original", "slower", MatchKind::same);
    paced.paceChanged = true;
    // Two copies each lacking an end the other shows (cut at opposite ends), whatever their lengths.
    const auto apart = [](std::string left, std::string right) {
        MatchDecision d = decision(std::move(left), std::move(right), MatchKind::same);
        d.endsApart = true;
        return d;
    };
    const auto same = [](std::string left, std::string right) { return decision(std::move(left), std::move(right), MatchKind::same); };
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::vector<MatchDecision> decisions; // a same-video decision between the first and every other when empty
        std::vector<std::string> fullest;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"a cut copy, the better encoding", {copy("original", 60), better("cut", 59.5)}, {}, {"original"}, "original"},
        {"a copy played slower, the worse encoding", {better("original", 20), copy("slower", 20.4)}, {paced}, {"slower"}, "slower"},
        {"two frames of each apart are one span", {copy("original", 60), better("near", 59.84)}, {}, {"original", "near"}, "near"},
        {"a muted copy, the better encoding", {copy("sound", 20).sound(true), better("muted", 20).sound(false)}, {}, {"sound"}, "sound"},
        {"a copy of unknown sound beside one with sound", {copy("sound", 20).sound(true), better("unknown", 20)}, {}, {"sound"}, "sound"},
        {"a copy of unknown sound beside a silent one", {copy("silent", 20).sound(false), better("unknown", 20)}, {},
         {"silent", "unknown"}, "unknown"},
        {"records that know nothing of sound", {copy("old", 20), better("older", 20)}, {}, {"old", "older"}, "older"},
        {"the longer copy silent, the shorter with sound", {copy("long", 60).sound(false), better("short", 59).sound(true)}, {}, {}, "long"},
        {"the longer copy damaged", {copy("long", 60).damagedSamples(1), better("short", 59)}, {}, {}, "short"},
        {"of three, the long one with sound",
         {better("long-silent", 60).sound(false), better("short-sound", 59).sound(true), copy("long-sound", 60).sound(true)}, {},
         {"long-sound"}, "long-sound"},
        {"two copies cut at opposite ends", {copy("starts-later", 3.8), better("ends-sooner", 3.8)}, {apart("starts-later", "ends-sooner")},
         {}, "ends-sooner"},
        {"the longer copy starts later", {copy("starts-later", 3.8), better("ends-sooner", 3.6)}, {apart("starts-later", "ends-sooner")},
         {}, "starts-later"},
        {"the whole video beside its two cuts",
         {copy("whole", 4), better("starts-later", 3.8), better("ends-sooner", 3.8)},
         {same("whole", "starts-later"), same("whole", "ends-sooner"), apart("starts-later", "ends-sooner")}, {"whole"}, "whole"},
        {"a byte copy of a cut stands for it",
         {copy("starts-later", 3.8).exactHash("s"), better("ends-sooner", 3.8), copy("byte-copy", 3.8).exactHash("s")},
         {apart("starts-later", "ends-sooner"), decision("starts-later", "byte-copy", MatchKind::exact)}, {}, "ends-sooner"},
        {"a probable pair says nothing of its ends",
         {copy("starts-later", 3.8), better("ends-sooner", 3.8)},
         {[&] {
             MatchDecision d = apart("starts-later", "ends-sooner");
             d.kind = MatchKind::probable;
             return d;
         }()},
         {"starts-later", "ends-sooner"}, "ends-sooner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MatchDecision> decisions = c.decisions.empty() ? star(c.assets, MatchKind::same) : c.decisions;
        std::vector<const VideoAsset*> members;
        for (const VideoAsset& asset : c.assets) members.push_back(&asset);
        EXPECT_EQ(ids(KeeperPolicy::fullestCopies(members, decisions)), c.fullest);
        EXPECT_EQ(KeeperPolicy::someCopyHoldsAll(members, decisions), !c.fullest.empty());
        EXPECT_EQ(keeperID(KeeperPolicy::smart(), c.assets, decisions), c.keeper);
        // A copy holds all of each other copy exactly when it is one of the fullest.
        for (const VideoAsset* keeper : members) {
            bool holdsEvery = true;
            for (const VideoAsset* other : members) holdsEvery = holdsEvery && KeeperPolicy::holdsAll(*keeper, *other, members, decisions);
            EXPECT_EQ(holdsEvery, std::find(c.fullest.begin(), c.fullest.end(), keeper->id) != c.fullest.end()) << keeper->id;
        }
        // Every policy keeps one of the copies that hold all.
        for (const KeeperPolicy& policy : kAllPolicies) {
            if (c.fullest.empty()) continue;
            const std::string kept = keeperID(policy, c.assets, decisions);
            EXPECT_NE(std::find(c.fullest.begin(), c.fullest.end(), kept), c.fullest.end()) << static_cast<int>(policy.kind());
        }
    }
}

TEST(KeeperPolicy, HugeResolutionsSaturateInsteadOfOverflowing) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::vector<VideoAsset> group = {
        AssetBuilder("normal", "/m/a.mov").resolution(3840, 2160).modified(9),
        AssetBuilder("huge", "/m/b.mov").resolution(kMax, kMax).modified(1),
    };
    EXPECT_EQ(keeperID(KeeperPolicy::keepHighestResolution(), group), "huge");
    EXPECT_EQ(ids(KeeperPolicy::smart().equivalentKeeperCandidates(group, star(group, MatchKind::same))), std::vector<std::string>{"huge"});
}

// A date later than now (a camera whose clock was never set) ranks as no date under every policy
// that reads dates; a date a little ahead of the clock still counts.
TEST(KeeperPolicy, DatesLaterThanNowRankAsNoDate) {
    const double now = Date::now().secondsSince2001();
    const double aYear = 365.0 * 86400;
    const double in2021 = Date::fromIso8601("2021-06-01T12:00:00Z")->secondsSince2001();
    const double in2300 = Date::fromIso8601("2300-01-01T00:00:00Z")->secondsSince2001();
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"a copy dated a year ahead loses to the 2021 original",
         {AssetBuilder("future", "/lib/b/a.mp4").size(5).modified(now + aYear), AssetBuilder("original", "/lib/a/a.mp4").size(5).modified(in2021)},
         "original"},
        {"a copy dated 2300 ranks with an undated one: the smaller path decides",
         {AssetBuilder("2300", "/lib/b/a.mp4").size(5).modified(in2300), AssetBuilder("undated", "/lib/a/a.mp4").size(5)}, "undated"},
        {"a future modification date does not fall back to the creation date",
         {AssetBuilder("future", "/lib/b/a.mp4").size(5).modified(now + aYear).created(now - 60),
          AssetBuilder("original", "/lib/a/a.mp4").size(5).modified(in2021)},
         "original"},
        {"a date a minute ahead of the clock still counts",
         {AssetBuilder("ahead", "/lib/b/a.mp4").size(5).modified(now + 60), AssetBuilder("original", "/lib/a/a.mp4").size(5).modified(in2021)},
         "ahead"},
    };
    for (const Case& c : cases) {
        for (const KeeperPolicy& policy : kAllPolicies) {
            EXPECT_EQ(keeperID(policy, c.assets, star(c.assets, MatchKind::exact)), c.keeper)
                << c.name << " under policy " << static_cast<int>(policy.kind());
        }
    }
}

// The agent marks the copies it confirms with its own tag; a copy carrying only that tag is not one
// the user tagged, in whichever language the agent wrote it.
TEST(KeeperPolicy, TheProgramsOwnDuplicateTagIsNoUserTag) {
    const test::TempDir tables;
    tables.write("en.json", "{}");
    tables.write("it.json", R"({"Veradon: duplicate": "Veradon: duplicato"})");
    const test::ScopedEnvironmentVariable directory("VERADON_L10N_DIR", tables.path().c_str());

    const VideoAsset original = AssetBuilder("original", "/lib/Movies/holiday.mp4").resolution(640, 480).modified(1);
    struct Case {
        std::string name;
        std::string tag;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"the agent's tag in English", "Veradon: duplicate", "original"},
        {"the agent's tag as another language writes it", "Veradon: duplicato", "original"},
        {"a tag of the user's", "Holiday", "download"},
    };
    for (const Case& c : cases) {
        const std::vector<VideoAsset> group = {
            original, AssetBuilder("download", "/lib/Downloads/holiday.mp4").resolution(320, 240).modified(9).tag(c.tag)};
        EXPECT_EQ(keeperID(KeeperPolicy::smart(), group, star(group, MatchKind::same)), c.keeper) << c.name;
    }
}

// Bars added to a copy are no picture: each policy that ranks pictures counts the pixels inside
// the bars found, and of pictures alike in size keeps the copy with fewer bars. Each row's first
// copy is the original; the others were made from it (newer, the same codec at a higher bit rate,
// so only the pictures speak for the original).
TEST(KeeperPolicy, PicturesAreCountedInsideTheirBars) {
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::string smartKeeper;
        std::string highestResolutionKeeper;
    };
    const std::vector<Case> cases = {
        {"pillarboxed 960×576 of a 720×576 original, found a little wide",
         {originalPicture(720, 576).picture(0, 0, 1, 1), copiedPicture("pillarboxed", 960, 576).picture(0.122, 0, 0.878, 1)},
         "original", "original"},
        {"letterboxed 568×426 of a 568×320 phone clip",
         {originalPicture(568, 320).picture(0, 0, 1, 1), copiedPicture("letterboxed", 568, 426).picture(0, 0.122, 1, 0.878)},
         "original", "original"},
        {"a 640×465 clip and its 824×464 copy with bars on every side",
         {originalPicture(640, 465).picture(0, 0, 1, 1), copiedPicture("windowboxed", 824, 464).picture(0.11, 0, 0.89, 1)},
         "original", "original"},
        {"bars measured on one copy only: the other counts whole",
         {originalPicture(720, 576), copiedPicture("pillarboxed", 960, 576).picture(0.125, 0, 0.875, 1)},
         "original", "original"},
        {"a larger picture inside bars still wins",
         {originalPicture(640, 360).picture(0, 0, 1, 1), copiedPicture("upscaled", 1920, 1080).picture(0, 0.1, 1, 0.9)},
         "upscaled", "upscaled"},
        {"bars a dark edge may fake, on both copies alike, decide nothing",
         {originalPicture(1280, 720).picture(0.01, 0, 0.99, 1), copiedPicture("reencode", 1280, 720).picture(0, 0, 0.985, 1)},
         "reencode", "reencode"},
        {"a byte copy of the pillarboxed one, never read itself, takes its bars",
         {originalPicture(720, 576).picture(0, 0, 1, 1), copiedPicture("pillarboxed", 960, 576).picture(0.125, 0, 0.875, 1).exactHash("p"),
          copiedPicture("twin", 960, 576).exactHash("p")},
         "original", "original"},
        {"bars never measured: the frame counts, as before",
         {originalPicture(720, 576), copiedPicture("pillarboxed", 960, 576)},
         "pillarboxed", "pillarboxed"},
    };
    for (const Case& c : cases) {
        const auto decisions = star(c.assets, MatchKind::same);
        EXPECT_EQ(keeperID(KeeperPolicy::smart(), c.assets, decisions), c.smartKeeper) << c.name;
        EXPECT_EQ(keeperID(KeeperPolicy::keepHighestResolution(), c.assets, decisions), c.highestResolutionKeeper) << c.name;
        // Whatever order the copies come in.
        const std::vector<VideoAsset> reversed(c.assets.rbegin(), c.assets.rend());
        EXPECT_EQ(keeperID(KeeperPolicy::smart(), reversed, decisions), c.smartKeeper) << c.name;
        EXPECT_EQ(keeperID(KeeperPolicy::keepHighestResolution(), reversed, decisions), c.highestResolutionKeeper) << c.name;
    }
}

// A copy enlarged from another holds that one's picture: each policy that ranks pictures counts
// its pixels at the detail it holds, and of pictures alike in detail keeps the one whose frame is
// no larger than its detail. Each row's first copy is the original; the others were made from it
// (newer, the same codec at a higher bit rate, so only the pictures speak for the original).
TEST(KeeperPolicy, PicturesAreCountedAtTheDetailTheyHold) {
    struct Case {
        std::string name;
        std::vector<VideoAsset> assets;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"a 1080p enlargement of a 720p recording",
         {originalPicture(1280, 720).detail(1), copiedPicture("enlarged", 1920, 1080).detail(2.0 / 3.0)}, "original"},
        {"enlargements by half and twice, the original never measured",
         {originalPicture(640, 360), copiedPicture("half", 960, 540).detail(2.0 / 3.0),
          copiedPicture("twice", 1280, 720).detail(0.5)},
         "original"},
        {"an enlargement inside bars",
         {originalPicture(640, 360).picture(0, 0, 1, 1).detail(1),
          copiedPicture("enlarged", 1280, 960).picture(0, 0.125, 1, 0.875).detail(0.5)},
         "original"},
        {"the original, its enlargement and a smaller copy",
         {originalPicture(1280, 720).detail(1), copiedPicture("smaller", 640, 360).detail(1),
          copiedPicture("enlarged", 1920, 1080).detail(2.0 / 3.0)},
         "original"},
        {"a copy enlarged from more than the original holds is the fuller picture",
         {originalPicture(640, 360).detail(1), copiedPicture("enlarged", 1920, 1080).detail(2.0 / 3.0)}, "enlarged"},
        {"a detailed copy outranks its smaller copy",
         {originalPicture(1920, 1080).detail(1), copiedPicture("smaller", 1280, 720).detail(1)}, "original"},
        {"detail never measured: the frame counts, as before",
         {originalPicture(1280, 720), copiedPicture("enlarged", 1920, 1080)}, "enlarged"},
        {"a byte copy of the enlargement, never read itself, takes its detail",
         {originalPicture(1280, 720).detail(1), copiedPicture("enlarged", 1920, 1080).detail(2.0 / 3.0).exactHash("e"),
          copiedPicture("twin", 1920, 1080).exactHash("e")},
         "original"},
    };
    for (const Case& c : cases) {
        const auto decisions = star(c.assets, MatchKind::same);
        const std::vector<VideoAsset> reversed(c.assets.rbegin(), c.assets.rend());
        for (const KeeperPolicy& policy : {KeeperPolicy::smart(), KeeperPolicy::keepHighestResolution()}) {
            EXPECT_EQ(keeperID(policy, c.assets, decisions), c.keeper) << c.name;
            EXPECT_EQ(keeperID(policy, reversed, decisions), c.keeper) << c.name;
        }
    }
}
