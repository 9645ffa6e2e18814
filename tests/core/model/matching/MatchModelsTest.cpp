/*
 * Checks the match records of a scan: how kinds and decisions are stored, how a group of copies
 * judges itself, and how candidates and proof frames form their ids. Most tests walk a table of
 * cases and build a fresh object from each row, so one row can't affect the next. The decision
 * helper supplies the decisions for the JSON tests and for the groups, whose cautions, review
 * state and totals are worked out from their assets, decisions and flags. The expected texts are
 * compared exactly, so a change of wording, key or number format fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ModelFixtures.hpp"
#include "core/model/matching/MatchCandidate.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/fingerprint/ProofFrame.hpp"

using namespace veradon;

namespace {

// Builds the id by joining the two sides with "::", so "a" and "b" give "a::b". The fixed scores
// and explanation reappear in the expected JSON text below, so changing them here breaks that
// test. The two flags paceChanged and endsApart are left at their defaults.
MatchDecision decision(std::string left, std::string right, MatchKind kind, double confidence) {
    return MatchDecision{left + "::" + right, left, right, kind, confidence, 0.9, 0.8, 0.25, "Same picture."};
}

} // namespace

// Both arrays run parallel to kAllMatchKinds, and the loop indexes them by its size. A new kind
// therefore needs an entry in each array, at the same position as in kAllMatchKinds.
TEST(MatchKind, StoredTextsAndTitles) {
    const char* titles[] = {"Exact duplicate", "Same video", "Probable match", "Different"};
    const char* names[] = {"exact", "same", "probable", "different"};
    for (std::size_t i = 0; i < kAllMatchKinds.size(); ++i) {
        EXPECT_EQ(rawValue(kAllMatchKinds[i]), names[i]);
        EXPECT_EQ(parse<MatchKind>(names[i]), kAllMatchKinds[i]);
        EXPECT_EQ(title(kAllMatchKinds[i]), titles[i]);
    }
    // Parsing is case-sensitive: "exact" is a stored text but "Exact" yields no value, and neither
    // does an empty text.
    EXPECT_FALSE(parse<MatchKind>("Exact"));
    EXPECT_FALSE(parse<MatchKind>(""));
}

TEST(MatchDecision, JsonKeysAndStrictness) {
    const auto d = decision("a", "b", MatchKind::same, 0.75);
    const Json encoded = d;
    // The keys come out in alphabetical order, whatever order the fields have in the struct. The
    // two flags don't appear because they are false in this decision.
    EXPECT_EQ(json::dump(encoded),
              R"({"confidence":0.75,"durationDelta":0.25,"explanation":"Same picture.","id":"a::b","kind":"same",)"
              R"("leftAssetID":"a","rightAssetID":"b","temporalConsistency":0.8,"visualScore":0.9})");
    EXPECT_EQ(encoded.get<MatchDecision>(), d);

    // Each of these nine keys is required. Erasing them one at a time from a complete record shows
    // that none falls back to a default.
    for (const char* key : {"id", "leftAssetID", "rightAssetID", "kind", "confidence", "visualScore",
                            "temporalConsistency", "durationDelta", "explanation"}) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<MatchDecision>(), json::JsonError) << key;
    }
    struct Case {
        const char* key;
        Json value;
    };
    // Values are not converted between types: a number in quotes is refused for confidence, and a
    // number is refused for a text. "Same" has the right type but differs in case from the stored
    // "same", so it throws too.
    const Case bad[] = {{"kind", "Same"}, {"kind", 1}, {"confidence", "0.5"}, {"explanation", false}, {"id", 3}};
    for (const auto& c : bad) {
        Json wrong = encoded;
        wrong[c.key] = c.value;
        EXPECT_THROW(wrong.get<MatchDecision>(), json::JsonError) << c.key;
    }
    // An unknown key is passed over without an error, and the decision read back still equals the
    // original.
    Json extra = encoded;
    extra["note"] = "ignored";
    EXPECT_EQ(extra.get<MatchDecision>(), d);
    // JSON has one kind of number, so a whole 1 must be accepted where the field holds a double.
    Json integral = encoded;
    integral["confidence"] = 1;
    EXPECT_EQ(integral.get<MatchDecision>().confidence, 1.0);

    // A change of pace, and ends apart, are written only where found, and read back; a record
    // without them has none.
    const std::pair<const char*, bool MatchDecision::*> flags[] = {{"paceChanged", &MatchDecision::paceChanged},
                                                                   {"endsApart", &MatchDecision::endsApart}};
    // The pointer to member lets one loop body set and read either flag. An absent key reads as
    // false, but a key that is present must hold a boolean: "yes" throws instead of counting as
    // false.
    for (const auto& [key, flag] : flags) {
        MatchDecision found = d;
        found.*flag = true;
        const Json foundJson = found;
        EXPECT_EQ(foundJson.at(key), Json(true)) << key;
        EXPECT_EQ(foundJson.get<MatchDecision>(), found) << key;
        EXPECT_FALSE(encoded.get<MatchDecision>().*flag) << key;
        EXPECT_FALSE(encoded.contains(key)) << key;
        Json wrongly = foundJson;
        wrongly[key] = "yes";
        EXPECT_THROW(wrongly.get<MatchDecision>(), json::JsonError) << key;
    }

    // All three have full confidence, so it is the kind that hides a different pair and not a low
    // score.
    EXPECT_TRUE(decision("a", "b", MatchKind::exact, 1).isVisibleMatch());
    EXPECT_TRUE(decision("a", "b", MatchKind::probable, 1).isVisibleMatch());
    EXPECT_FALSE(decision("a", "b", MatchKind::different, 1).isVisibleMatch());
}

// A group waits for review when the scan ran out of time on a copy, when its members disagree, or
// when none of its copies is known sound; the first of these is its reason.
TEST(MatchGroup, NeedsReviewWhenMembersDisagreeOrNoCopyIsSound) {
    using Reason = MatchGroup::ReviewReason;
    // The length of damagedSamples sets how many assets a row gets. The last two lists have
    // defaults, so a row names them only when it needs them. In the row with {2, 2} disputed
    // samples no damage is counted, yet the group still has no copy known sound.
    const struct {
        const char* name;
        std::vector<std::int64_t> damagedSamples;
        bool membersDisagree;
        Reason reason;
        std::vector<std::int64_t> disputedSamples = {};
        std::vector<bool> ranOutOfTime = {};
    } cases[] = {
        {"sound copies", {0, 0}, false, Reason::none},
        {"one damaged copy beside a sound one", {0, 3}, false, Reason::none},
        {"every copy damaged", {2, 3}, false, Reason::noCopyKnownSound},
        {"members disagree", {0, 0}, true, Reason::membersDisagree},
        {"empty", {}, false, Reason::none},
        {"two copies unlike with nothing to tell which is broken", {0, 0}, false, Reason::noCopyKnownSound, {2, 2}},
        {"a copy out of time", {0, 0}, false, Reason::copyRanOutOfTime, {}, {false, true}},
        {"a copy out of time among members that disagree", {0, 0}, true, Reason::copyRanOutOfTime, {}, {true, false}},
    };
    for (const auto& c : cases) {
        MatchGroup group;
        for (std::size_t i = 0; i < c.damagedSamples.size(); ++i) {
            group.assets.push_back(test::asset("a" + std::to_string(i), 10));
            group.assets.back().damagedSamples = c.damagedSamples[i];
            // The optional lists may be shorter than the group; assets past their end keep the
            // default. With {false, true} for two copies, a1 is the one that ran out of time.
            if (i < c.disputedSamples.size()) group.assets.back().disputedSamples = c.disputedSamples[i];
            if (i < c.ranOutOfTime.size()) group.assets.back().ranOutOfTime = c.ranOutOfTime[i];
        }
        group.membersDisagree = c.membersDisagree;
        EXPECT_EQ(group.reviewReason(), c.reason) << c.name;
        // needsReview must agree with reviewReason in every row: it is true exactly when the
        // reason is something other than none.
        EXPECT_EQ(group.needsReview(), c.reason != Reason::none) << c.name;
    }
}

// A group of two copies of one video: each caution names what a copy lacks against the other, a
// change of pace softens the words on a shorter copy, and where neither copy holds all the other
// does the group waits for review.
TEST(MatchGroup, CautionsNameWhatACopyLacks) {
    // The path gives each copy the file name that the cautions print, so id "cut" shows up as
    // "cut.mp4". An empty sound value means unknown, which is different from false: an unknown
    // copy beside one with sound gets no caution.
    const auto copy = [](std::string id, double length, std::optional<bool> sound) {
        VideoAsset asset = test::asset(id, 1000, "/m/" + id + ".mp4");
        asset.metadata.duration = length;
        asset.metadata.frameRate = 25;
        asset.metadata.hasSound = sound;
        return asset;
    };
    // A copy with its sound and subtitle tracks counted.
    const auto tracked = [&](std::string id, std::int64_t soundTracks, std::int64_t subtitleTracks) {
        // Sound presence is derived from the track count so that the two can't contradict each
        // other. Both tracked copies last 20 seconds, which keeps a length caution out of these
        // rows.
        VideoAsset asset = copy(std::move(id), 20, soundTracks > 0);
        asset.metadata.soundTracks = soundTracks;
        asset.metadata.subtitleTracks = subtitleTracks;
        return asset;
    };
    // A caution alone does not call for review: a cut of 19.5 seconds against 20 lacks 00:00.50,
    // but the full copy lacks nothing and can be kept. Review is expected when each copy lacks
    // something, as when the 20 second copy is silent and the 19 second one has sound. If one
    // copy's tracks were not counted, the difference in tracks is not reported.
    const struct {
        const char* name;
        VideoAsset first;
        VideoAsset second;
        bool paceChanged;
        std::vector<std::string> cautions;
        bool needsReview;
        bool endsApart = false;
    } cases[] = {
        {"a cut copy", copy("full", 20, {}), copy("cut", 19.5, {}), false, {"cut.mp4 is 00:00.50 shorter than the longest copy."}, false},
        {"a copy played faster", copy("full", 20, {}), copy("faster", 19.6, {}), true,
         {"faster.mp4 is 00:00.40 shorter than the longest copy, or plays faster."}, false},
        {"a muted copy", copy("sound", 20, true), copy("muted", 20, false), false, {"muted.mp4 has no sound, unlike another copy."}, false},
        {"sound unknown beside sound", copy("sound", 20, true), copy("unknown", 20, {}), false, {}, false},
        {"the longer copy silent", copy("long", 20, false), copy("short", 19, true), false,
         {"short.mp4 is 00:01.00 shorter than the longest copy.", "long.mp4 has no sound, unlike another copy."}, true},
        {"copies cut at opposite ends", copy("starts-later", 20, {}), copy("ends-sooner", 20, {}), false,
         {"ends-sooner.mp4 and starts-later.mp4 each lack pictures at one end that the other shows."}, true, true},
        {"a copy with a second language", tracked("dubbed", 2, 0), tracked("plain", 1, 0), false,
         {"dubbed.mp4 has 2 sound tracks, more than another copy."}, false},
        {"a copy with subtitles", tracked("plain", 1, 0), tracked("subtitled", 1, 1), false,
         {"subtitled.mp4 has 1 subtitle track, more than another copy."}, false},
        {"one copy with a second language, the other with subtitles", tracked("dubbed", 2, 0), tracked("subtitled", 1, 2), false,
         {"dubbed.mp4 has 2 sound tracks, more than another copy.", "subtitled.mp4 has 2 subtitle tracks, more than another copy."},
         true},
        {"tracks not counted in one copy", tracked("counted", 2, 1), copy("older-record", 20, true), false, {}, false},
    };
    for (const auto& c : cases) {
        MatchGroup group;
        group.assets = {c.first, c.second};
        // The single decision joins the two copies, and the flags are set on it because they
        // describe the pair and not either asset. Without endsApart, two copies of 20 seconds
        // would show no difference at all.
        group.decisions = {decision(c.first.id, c.second.id, MatchKind::same, 0.9)};
        group.decisions[0].paceChanged = c.paceChanged;
        group.decisions[0].endsApart = c.endsApart;
        std::vector<std::string> cautions = group.keeperCautions();
        std::vector<std::string> expected = c.cautions;
        // Both lists are sorted so that the comparison ignores the order in which the group
        // reports its cautions.
        std::sort(cautions.begin(), cautions.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(cautions, expected) << c.name;
        EXPECT_EQ(group.needsReview(), c.needsReview) << c.name;
    }
}

TEST(MatchGroup, Totals) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> sizes;
        std::optional<std::string> keeper;
        std::int64_t recoverable;
    };
    // The expected figure is the sum of the sizes less the kept asset. Sizes 10, 30 and 30 add up
    // to 70: keeping a 30 leaves 40, keeping a0 leaves 60, and a keeper id found on no asset
    // leaves all 70. In the last row the two maximum sizes would overflow when added, so the sum
    // must stop at INT64_MAX.
    const Case cases[] = {
        {"first of the largest is kept", {10, 30, 30}, std::nullopt, 40},
        {"suggested keeper", {10, 30, 30}, "a0", 60},
        {"unknown keeper: all count", {10, 30, 30}, "zzz", 70},
        {"empty", {}, std::nullopt, 0},
        {"one asset", {5}, std::nullopt, 0},
        {"saturates", {INT64_MAX, INT64_MAX, 1}, "a2", INT64_MAX},
    };
    for (const auto& c : cases) {
        MatchGroup group;
        // Ids follow the position, a0, a1 and so on, which is what the keeper column refers to.
        for (std::size_t i = 0; i < c.sizes.size(); ++i) group.assets.push_back(test::asset("a" + std::to_string(i), c.sizes[i]));
        group.suggestedKeepAssetID = c.keeper;
        EXPECT_EQ(group.recoverableBytes(), c.recoverable) << c.name;
    }

    MatchGroup group;
    // With no decisions there is no maximum to take, so the result is 0.0.
    EXPECT_EQ(group.highestConfidence(), 0.0);
    // The highest value sits in the middle, so returning the first or the last confidence would
    // fail.
    group.decisions = {decision("a", "b", MatchKind::same, 0.7), decision("a", "c", MatchKind::exact, 1.0),
                       decision("b", "c", MatchKind::probable, 0.4)};
    EXPECT_EQ(group.highestConfidence(), 1.0);
    group.decisions = {decision("a", "b", MatchKind::same, -0.5)};
    EXPECT_EQ(group.highestConfidence(), -0.5); // the maximum of the values, not clamped at 0

    group.assets = {test::asset("a", 1)};
    // The title counts the assets and uses the singular for exactly one.
    EXPECT_EQ(group.title(), "1 matching video");
    group.assets.push_back(test::asset("b", 1));
    EXPECT_EQ(group.title(), "2 matching videos");
}

// The id is made from the two sides and leaves out the third text. Equal candidates must hash
// alike for use in hashed containers, and changing one side must make them unequal.
TEST(MatchCandidate, IdentifierAndEquality) {
    const MatchCandidate candidate{"left", "right", "duration"};
    EXPECT_EQ(candidate.id(), "left::right");
    auto other = candidate;
    EXPECT_EQ(std::hash<MatchCandidate>{}(other), std::hash<MatchCandidate>{}(candidate));
    other.rightID = "other";
    EXPECT_NE(other, candidate);
}

TEST(ProofFrame, Identifier) {
    struct Case {
        double position;
        std::vector<std::string> assetIDs;
        const char* id;
    };
    // The position is written with the shortest digits that read back as the same double, and
    // keeps a decimal for whole numbers: 1.0 gives "1.0" and 0.1 + 0.2 gives
    // "0.30000000000000004". The colon after the position stays even with no thumbnails, hence
    // "0.9:".
    const Case cases[] = {
        {0.3, {"A", "B"}, "0.3:A:B"},
        {0.9, {}, "0.9:"},
        {1.0, {"A"}, "1.0:A"},
        {0.1 + 0.2, {"A"}, "0.30000000000000004:A"},
    };
    for (const auto& c : cases) {
        ProofFrame frame{c.position, {}};
        // The thumbnail's file name differs from its asset id, so the expected ids show that the
        // frame joins asset ids, in the order of the thumbnails.
        for (const auto& id : c.assetIDs) frame.thumbnails.push_back({id, id + ".mov", nullptr, 1.5});
        EXPECT_EQ(frame.id(), c.id);
    }
    EXPECT_EQ((ProofFrameThumbnail{"X", "x.mov", nullptr, 0}).id(), "X");
}
