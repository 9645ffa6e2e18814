#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;
using veradon::test::decision;
using Policy = IncomingDuplicatePolicy;
using IDs = std::set<std::string>;

namespace {

IncomingDuplicateEvent event(std::string id, VideoAsset newAsset, std::vector<VideoAsset> matched,
                             std::optional<std::string> keep, IDs trash, std::vector<MatchDecision> decisions = {}) {
    return IncomingDuplicateEvent{std::move(id), std::move(newAsset), std::move(matched), std::move(decisions),
                                  std::move(keep), std::move(trash), Date(1000), IncomingReviewState::unread};
}

// The asset with the SHA-256 of its bytes.
VideoAsset hashed(VideoAsset asset, std::string hash) {
    asset.exactHash = std::move(hash);
    return asset;
}

std::vector<std::string> ids(const std::vector<VideoAsset>& assets) {
    std::vector<std::string> out;
    for (const VideoAsset& asset : assets) out.push_back(asset.id);
    return out;
}

} // namespace

TEST(IncomingDuplicatePolicy, KeeperOrder) {
    struct Case {
        std::string name;
        VideoAsset first, second;
        std::string keeper;
        std::string newID = {}; // the new arrival among the two
    };
    const std::vector<Case> cases = {
        {"more pixels win whatever the bit rate and size",
         AssetBuilder("small", "/v/a.mov").resolution(1280, 720).bitrate(9e6).size(900),
         AssetBuilder("hd", "/v/b.mov").resolution(1920, 1080).bitrate(1e6).size(100), "hd"},
        {"higher bit rate before larger size",
         AssetBuilder("big", "/v/a.mov").bitrate(1e6).size(900), AssetBuilder("dense", "/v/b.mov").bitrate(2e6).size(100), "dense"},
        {"no bit rate equals bit rate 0: the larger file wins",
         AssetBuilder("none", "/v/a.mov").bitrate(std::nullopt).size(100), AssetBuilder("zero", "/v/b.mov").bitrate(0).size(200), "zero"},
        {"a later modification date beats an earlier creation date",
         AssetBuilder("created", "/v/a.mov").created(-365 * 86400.0), AssetBuilder("modified", "/v/b.mov").modified(-86400.0), "modified"},
        {"a dated copy beats an undated one", AssetBuilder("undated", "/v/a.mov"), AssetBuilder("dated", "/v/b.mov").created(-1e10),
         "dated"},
        {"equal dates: the smaller path", AssetBuilder("B", "/Volumes/B/clip.mov"), AssetBuilder("A", "/Volumes/A/clip.mov"), "A"},
        {"paths compare composed", AssetBuilder("nfd", "/v/e\xCC\x81.mov"), AssetBuilder("f", "/v/f.mov"), "f"},
        {"identical keys: input order", AssetBuilder("one", "/v/x.mov"), AssetBuilder("two", "/v/x.mov"), "one"},
        // A copy arrives with a new modification time: among equals the library copy stays.
        {"equal quality: the older library copy before the newer arrival",
         AssetBuilder("arrival", "/in/a.mov").resolution(1920, 1080).bitrate(2e6).size(100).modified(-60),
         AssetBuilder("library", "/lib/z.mov").resolution(1920, 1080).bitrate(2e6).size(100).modified(-1e8), "library",
         "arrival"},
        {"equal quality, the arrival listed last", AssetBuilder("library", "/lib/z.mov").size(100),
         AssetBuilder("arrival", "/in/a.mov").size(100).modified(-60), "library", "arrival"},
        {"more pixels still win for the arrival",
         AssetBuilder("arrival", "/in/a.mov").resolution(1920, 1080).size(100).modified(-60),
         AssetBuilder("library", "/lib/z.mov").resolution(1280, 720).size(100), "arrival", "arrival"},
        {"a larger arrival still wins", AssetBuilder("arrival", "/in/a.mov").size(200),
         AssetBuilder("library", "/lib/z.mov").size(100).modified(-60), "arrival", "arrival"},
        // Byte-identical copies: the others were copied from the earliest, whichever arrived now.
        {"byte copies: the earlier date", hashed(AssetBuilder("later", "/in/a.mov").size(100).modified(-60), "h1"),
         hashed(AssetBuilder("earlier", "/lib/z.mov").size(100).modified(-1e8), "h1"), "earlier"},
        {"other bytes of equal size: the later date", hashed(AssetBuilder("later", "/in/a.mov").size(100).modified(-60), "h1"),
         hashed(AssetBuilder("earlier", "/lib/z.mov").size(100).modified(-1e8), "h2"), "later"},
        // Soundness before everything: a damaged or cut copy never outranks an intact, complete one.
        {"a damaged arrival loses to the intact library copy whatever its pixels",
         AssetBuilder("arrival", "/in/a.mov").resolution(1920, 1080).bitrate(9e6).size(900).damagedSamples(2),
         AssetBuilder("library", "/lib/z.mov").resolution(1280, 720).bitrate(1e6).size(100), "library", "arrival"},
        {"a trimmed arrival at a higher bit rate loses to the complete library copy",
         AssetBuilder("arrival", "/in/a.mov").bitrate(3e6).size(900).frameRate(25).duration(59),
         AssetBuilder("library", "/lib/z.mov").bitrate(1e6).size(100).frameRate(25).duration(60), "library", "arrival"},
        {"a complete arrival replaces a trimmed library copy",
         AssetBuilder("arrival", "/in/a.mov").bitrate(1e6).size(100).frameRate(25).duration(600),
         AssetBuilder("library", "/lib/z.mov").bitrate(3e6).size(900).frameRate(25).duration(598), "arrival", "arrival"},
        {"two frames short is complete: the bit rate decides",
         AssetBuilder("arrival", "/in/a.mov").bitrate(3e6).frameRate(25).duration(59.92),
         AssetBuilder("library", "/lib/z.mov").bitrate(1e6).frameRate(25).duration(60), "arrival", "arrival"},
        // Sound before quality: a copy with sound is never given up for a silent one.
        {"a muted arrival at a higher bit rate loses to the library copy with sound",
         AssetBuilder("arrival", "/in/a.mov").bitrate(3e6).size(900).sound(false),
         AssetBuilder("library", "/lib/z.mov").bitrate(1e6).size(100).sound(true), "library", "arrival"},
        {"an arrival with sound replaces a muted library copy",
         AssetBuilder("arrival", "/in/a.mov").bitrate(1e6).size(100).sound(true),
         AssetBuilder("library", "/lib/z.mov").bitrate(3e6).size(900).sound(false), "arrival", "arrival"},
        {"a library copy of unknown sound loses to an arrival with sound",
         AssetBuilder("arrival", "/in/a.mov").bitrate(1e6).size(100).sound(true),
         AssetBuilder("library", "/lib/z.mov").bitrate(3e6).size(900), "arrival", "arrival"},
    };
    for (const Case& c : cases) {
        const std::vector<VideoAsset> assets = {c.first, c.second};
        EXPECT_EQ(Policy::recommendation(assets, c.newID).keepAssetID, c.keeper) << c.name;
    }
    // Lengths a little apart in a chain: each copy is within the margin of the next (two frames of
    // each, 0.16 s at 25 fps), the shortest is not of the longest. It is never kept, though its bit
    // rate outranks both.
    const std::vector<VideoAsset> chain = {AssetBuilder("full", "/v/a.mov").bitrate(1e6).frameRate(25).duration(60),
                                           AssetBuilder("near", "/v/b.mov").bitrate(2e6).frameRate(25).duration(59.88),
                                           AssetBuilder("cut", "/v/c.mov").bitrate(3e6).frameRate(25).duration(59.76)};
    EXPECT_EQ(Policy::recommendation(chain).keepAssetID, "near");
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const std::vector<VideoAsset> overflow = {AssetBuilder("normal", "/v/a.mov").resolution(3840, 2160),
                                              AssetBuilder("huge", "/v/b.mov").resolution(huge, 3)};
    EXPECT_EQ(Policy::recommendation(overflow).keepAssetID, "huge");
}

// The same clip downloaded twice: the second download's event keeps the library's copy, not the
// first download, which is newer than the library's copy and older than the new file.
TEST(IncomingDuplicatePolicy, ASecondDownloadKeepsTheLibrarysCopy) {
    const std::vector<VideoAsset> assets = {
        hashed(AssetBuilder("second", "/home/u/Downloads/clip (1).mp4").size(100).modified(-10), "h"),
        hashed(AssetBuilder("first", "/home/u/Downloads/clip.mp4").size(100).modified(-3600), "h"),
        hashed(AssetBuilder("library", "/home/u/Movies/clip.mp4").size(100).modified(-1e8), "h")};
    const auto advice = Policy::recommendation(assets, "second");
    EXPECT_EQ(advice.keepAssetID, "library");
    EXPECT_EQ(advice.trashAssetIDs, (IDs{"first", "second"}));
}

// With every copy damaged nothing tells which is sound: no copy is advised for the Trash. One sound
// copy among damaged ones is kept and the others may go.
TEST(IncomingDuplicatePolicy, NoCopyGoesWhenEveryCopyIsDamaged) {
    std::vector<VideoAsset> assets = {AssetBuilder("new", "/in/a.mov").size(900).damagedSamples(3),
                                      AssetBuilder("library", "/lib/a.mov").size(100).damagedSamples(1),
                                      AssetBuilder("other", "/lib/b.mov").size(100).damagedSamples(2)};
    EXPECT_EQ(Policy::recommendation(assets, "new").trashAssetIDs, IDs{});
    assets[2].damagedSamples = 0;
    EXPECT_EQ(Policy::recommendation(assets, "new"), (Policy::Recommendation{"other", {"library", "new"}}));
}

// Where no copy holds all the others hold (one is longer, another has sound or intact pictures), no
// copy is advised for the Trash; a third copy the keeper holds all of is not advised either, as
// Smart Select leaves the whole group for review.
TEST(IncomingDuplicatePolicy, NoCopyGoesWhenNoCopyHoldsAllTheOthersHold) {
    const auto copy = [](std::string id, double length) {
        return AssetBuilder(id, "/v/" + id + ".mov").frameRate(25).duration(length).pictureLength(length);
    };
    const struct {
        const char* name;
        std::vector<VideoAsset> assets;
    } cases[] = {
        {"longer and silent, shorter with sound", {copy("new", 60).sound(false), copy("library", 59).sound(true)}},
        {"longer and damaged, shorter and intact", {copy("new", 60).damagedSamples(1), copy("library", 59)}},
        {"with a third copy", {copy("new", 60).sound(false), copy("library", 59).sound(true), copy("other", 58).sound(false)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Policy::recommendation(c.assets, "new").trashAssetIDs, IDs{}) << c.name;
        std::vector<MatchDecision> same;
        for (std::size_t i = 1; i < c.assets.size(); ++i) same.push_back(decision(c.assets[0].id, c.assets[i].id, MatchKind::same));
        EXPECT_EQ(Policy::recommendation(c.assets, "new", same).trashAssetIDs, IDs{}) << c.name;
    }

    // Two copies of one length cut at opposite ends: only their decision tells that each lacks an
    // end, and with it nothing goes, also where stored advice named one for the Trash.
    const std::vector<VideoAsset> cuts = {copy("new", 12), copy("library", 12).size(9000)};
    std::vector<MatchDecision> apart = {decision("new", "library", MatchKind::same)};
    EXPECT_EQ(Policy::recommendation(cuts, "new", apart).trashAssetIDs, IDs{"new"});
    apart[0].endsApart = true;
    EXPECT_EQ(Policy::recommendation(cuts, "new", apart).trashAssetIDs, IDs{});
    const IncomingDuplicateEvent stored = event("e", cuts[0], {cuts[1]}, "library", {"new"}, apart);
    EXPECT_EQ(Policy::effectiveRecommendation(stored).trashAssetIDs, IDs{});
}

TEST(IncomingDuplicatePolicy, RecommendationLeavesProtectedTaggedAndBundleCopies) {
    EXPECT_EQ(Policy::recommendation({}), Policy::Recommendation{});
    const std::vector<VideoAsset> one = {AssetBuilder("only", "/v/a.mov")};
    EXPECT_EQ(Policy::recommendation(one), (Policy::Recommendation{"only", {}}));

    const std::vector<VideoAsset> assets = {
        AssetBuilder("new", "/v/new.mov").size(10),
        AssetBuilder("best", "/v/best.mov").size(900).protectedFlag(),
        AssetBuilder("plain", "/v/plain.mov").size(5),
        AssetBuilder("tagged", "/v/tagged.mov").size(5).tag("Keep"),
        AssetBuilder("bundled", "/v/L.photoslibrary/b.mov").size(5).inBundle(),
        AssetBuilder("guarded", "/v/guarded.mov").size(5).protectedFlag(),
        AssetBuilder("marked", "/v/marked.mov").size(5).tag("Veradon: duplicate"),
    };
    // The protected copy can be the keeper; protected, tagged and bundle copies are never trash. The
    // tag the agent itself puts on a duplicate is not a user's tag.
    EXPECT_EQ(Policy::recommendation(assets), (Policy::Recommendation{"best", {"new", "plain", "marked"}}));
    const IncomingDuplicateEvent stored = event("e", assets[0], {assets[1], assets[6]}, "best", {"new", "marked"});
    EXPECT_EQ(Policy::effectiveRecommendation(stored), (Policy::Recommendation{"best", {"new", "marked"}}));
}

// Between otherwise equal copies, a date later than now ranks as no date.
TEST(IncomingDuplicatePolicy, ADateLaterThanNowRanksAsNoDate) {
    const double now = Date::now().secondsSince2001();
    const double in2021 = Date::fromIso8601("2021-06-01T12:00:00Z")->secondsSince2001();
    const double in2300 = Date::fromIso8601("2300-01-01T00:00:00Z")->secondsSince2001();
    struct Case {
        std::string name;
        VideoAsset first, second;
        std::string keeper;
    };
    const std::vector<Case> cases = {
        {"a year ahead loses to 2021", AssetBuilder("future", "/v/a.mov").modified(now + 365.0 * 86400),
         AssetBuilder("past", "/v/b.mov").modified(in2021), "past"},
        {"2300 ranks with an undated copy: the smaller path", AssetBuilder("2300", "/v/b.mov").modified(in2300),
         AssetBuilder("undated", "/v/a.mov"), "undated"},
        {"byte copies: a year ahead is not the earliest",
         hashed(AssetBuilder("future", "/v/a.mov").size(100).modified(now + 365.0 * 86400), "h1"),
         hashed(AssetBuilder("past", "/v/b.mov").size(100).modified(in2021), "h1"), "past"},
    };
    for (const Case& c : cases) {
        const std::vector<VideoAsset> assets = {c.first, c.second};
        EXPECT_EQ(Policy::recommendation(assets).keepAssetID, c.keeper) << c.name;
    }
}

TEST(IncomingDuplicatePolicy, EffectiveAdviceOnlyShrinksTheStoredTrashSet) {
    const VideoAsset fresh = AssetBuilder("new", "/in/new.mov").size(100);
    const VideoAsset library = AssetBuilder("lib", "/lib/a.mov").size(50);
    const VideoAsset other = AssetBuilder("other", "/lib/b.mov").size(10);
    const VideoAsset taggedNow = AssetBuilder("other", "/lib/b.mov").size(10).tag("Red");

    struct Case {
        std::string name;
        IncomingDuplicateEvent stored;
        Policy::Recommendation expected;
    };
    const std::vector<Case> cases = {
        {"stored advice still valid", event("e", fresh, {library, other}, "lib", {"new", "other"}), {"lib", {"new", "other"}}},
        {"stored keeper gone: the policy's keeper, and a trash id equal to it is dropped",
         event("e", fresh, {library, other}, "vanished", {"new", "other"}), {"new", {"other"}}},
        {"a stored trash id whose asset is tagged now is dropped", event("e", fresh, {library, taggedNow}, "new", {"lib", "other"}),
         {"new", {"lib"}}},
        {"no stored keeper: the policy's; trash only from the stored ids", event("e", fresh, {library, other}, std::nullopt, {"lib"}),
         {"new", {"lib"}}},
        {"stored trash ids no longer in the event are dropped", event("e", fresh, {library}, "new", {"lib", "ghost"}), {"new", {"lib"}}},
        {"stored keeper gone, an equal newer arrival: the library copy",
         event("e", AssetBuilder("new", "/in/new.mov").size(50).modified(-60), {library}, "vanished", {"new", "lib"}),
         {"lib", {"new"}}},
        {"a stored trash id whose copy is longer than the stored keeper is dropped",
         event("e", AssetBuilder("new", "/in/new.mov").frameRate(25).duration(60), {AssetBuilder("lib", "/lib/a.mov").frameRate(25).duration(59)},
               "lib", {"new"}),
         {"lib", {}}},
        {"a stored trash id whose copy has sound the stored keeper lacks is dropped",
         event("e", AssetBuilder("new", "/in/new.mov").sound(true), {AssetBuilder("lib", "/lib/a.mov").sound(false)}, "lib", {"new"}),
         {"lib", {}}},
    };
    for (const Case& c : cases) {
        const Policy::Recommendation advice = Policy::effectiveRecommendation(c.stored);
        EXPECT_EQ(advice, c.expected) << c.name;
        for (const VideoAsset& asset : c.stored.allAssets()) {
            EXPECT_EQ(Policy::recommendsTrashing(c.stored, asset), c.expected.trashAssetIDs.contains(asset.id)) << c.name;
            EXPECT_EQ(Policy::recommendsKeeping(c.stored, asset), c.expected.keepAssetID == asset.id) << c.name;
        }
    }
    const IncomingDuplicateEvent stored = event("e", fresh, {library, other}, "lib", {"other", "new"});
    EXPECT_EQ(ids(Policy::effectiveRecommendedTrashAssets(stored)), (std::vector<std::string>{"new", "other"}));
}

TEST(IncomingDuplicatePolicy, StrongestDecision) {
    const auto strongest = [](std::vector<MatchDecision> decisions) {
        return Policy::strongestDecision(event("e", AssetBuilder("n", "/n.mov"), {}, std::nullopt, {}, std::move(decisions)));
    };
    EXPECT_FALSE(strongest({}).has_value());
    EXPECT_EQ(strongest({decision("n", "a", MatchKind::same, 0.99), decision("n", "b", MatchKind::exact, 0.40)})->rightAssetID, "b");
    EXPECT_EQ(strongest({decision("n", "a", MatchKind::probable, 0.95), decision("n", "b", MatchKind::probable, 0.97)})->rightAssetID,
              "b");
    EXPECT_EQ(strongest({decision("n", "a", MatchKind::same, 0.90), decision("n", "b", MatchKind::same, 0.90)})->rightAssetID, "a");
    EXPECT_EQ(Policy::matchRank(MatchKind::different), 3);
}

// A re-encode of a library video arrives; the library also holds another video of the same scene
// that only looks alike (probable to both). The advice keeps a copy of the video and sends neither
// the look-alike nor both copies of the video to the Trash, though the look-alike ranks first.
TEST(IncomingDuplicatePolicy, ALookAlikeTiedByProbableMatchesAloneIsNeitherKeptNorTrashed) {
    const VideoAsset fresh = AssetBuilder("new", "/in/walk.mp4").size(500).bitrate(5e5).resolution(1280, 720);
    const VideoAsset walk = AssetBuilder("walk", "/lib/walk.mp4").size(2000).bitrate(2e6).resolution(1280, 720);
    const VideoAsset other = AssetBuilder("other", "/lib/other.mp4").size(9000).bitrate(9e6).resolution(1920, 1080);
    const std::vector<MatchDecision> decisions = {decision("new", "walk", MatchKind::same),
                                                  decision("new", "other", MatchKind::probable),
                                                  decision("walk", "other", MatchKind::probable)};
    const std::vector<VideoAsset> all = {fresh, walk, other};
    EXPECT_EQ(Policy::recommendation(all, "new", decisions), (Policy::Recommendation{"walk", {"new"}}));
    // Linked to nothing by a same-video decision, the new file alone is its own video: nothing goes.
    const std::vector<MatchDecision> onlyProbable = {decision("new", "other", MatchKind::probable)};
    const std::vector<VideoAsset> pair = {fresh, other};
    EXPECT_EQ(Policy::recommendation(pair, "new", onlyProbable).trashAssetIDs, IDs{});
    // After the library's copy went to the Trash, the look-alike is still kept out of the advice.
    const IncomingDuplicateEvent stored = event("e", fresh, {walk, other}, "walk", {"new"}, decisions);
    const auto reconciled = Policy::reconciledAfterTrashing(stored, {"walk"});
    ASSERT_TRUE(reconciled.has_value());
    EXPECT_EQ(reconciled->recommendedTrashAssetIDs, IDs{});
}

TEST(IncomingDuplicatePolicy, ReconciledAfterTrashing) {
    const VideoAsset fresh = AssetBuilder("new", "/in/new.mov").size(100);
    const VideoAsset a = AssetBuilder("a", "/lib/a.mov").size(500);
    const VideoAsset b = AssetBuilder("b", "/lib/b.mov").size(50);
    const IncomingDuplicateEvent stored = event("e", fresh, {a, b}, "a", {"new", "b"},
                                                {decision("new", "a", MatchKind::exact), decision("new", "b", MatchKind::same)});

    EXPECT_FALSE(Policy::reconciledAfterTrashing(stored, {"new"}).has_value());
    EXPECT_FALSE(Policy::reconciledAfterTrashing(stored, {"a", "b"}).has_value());

    const auto reconciled = Policy::reconciledAfterTrashing(stored, {"a"});
    ASSERT_TRUE(reconciled.has_value());
    EXPECT_EQ(ids(reconciled->matchedAssets), std::vector<std::string>{"b"});
    ASSERT_EQ(reconciled->decisions.size(), 1u);
    EXPECT_EQ(reconciled->decisions[0].rightAssetID, "b");
    EXPECT_EQ(reconciled->recommendedKeepAssetID, "new"); // recomputed: the larger remaining copy
    EXPECT_EQ(reconciled->recommendedTrashAssetIDs, IDs{"b"});
    EXPECT_EQ(reconciled->reviewState, IncomingReviewState::reviewed);
    EXPECT_EQ(reconciled->id, stored.id);
    EXPECT_EQ(reconciled->createdAt, stored.createdAt);
    EXPECT_EQ(reconciled->newAsset, stored.newAsset);
}

TEST(IncomingDuplicatePolicy, FolderAdvice) {
    const VideoAsset n = AssetBuilder("N", "/in/n.mov").size(10);
    const VideoAsset m = AssetBuilder("M", "/in/m.mov").size(10);
    const VideoAsset library = AssetBuilder("L", "/lib/l.mov").size(10);

    // Event A keeps N while event B recommends trashing it: N stays.
    const IncomingDirectoryGroup conflicting{"/in", {event("A", n, {library}, "N", {"L"}), event("B", n, {library}, "L", {"N"})}};
    EXPECT_TRUE(Policy::recommendedNewTrashAssets(conflicting).empty());
    EXPECT_TRUE(Policy::recommendedNewTrashEventIDs(conflicting).empty());

    // Two events with the same new file, both recommending to trash it: listed once, both events count.
    const IncomingDirectoryGroup twice{"/in",
                                       {event("A", n, {library}, "L", {"N"}), event("B", m, {library}, "L", {}),
                                        event("C", n, {library}, "L", {"N"})}};
    EXPECT_EQ(ids(Policy::recommendedNewTrashAssets(twice)), std::vector<std::string>{"N"});
    EXPECT_EQ(Policy::recommendedNewTrashEventIDs(twice), (IDs{"A", "C"}));
}
