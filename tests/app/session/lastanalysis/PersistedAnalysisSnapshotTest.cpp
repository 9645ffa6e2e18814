/*
 * Checks the JSON form of a saved analysis from both sides: what is written, and what is accepted
 * or refused when read back. Most cases start from one sample snapshot, encoded to text, changed
 * as a JSON value where needed, and decoded again from a stream buffer. Reading tolerates missing
 * optional values and unknown keys, but reports text of the wrong shape as a JsonError. An error
 * of the stream itself must keep its own type, because the restore step deletes the file only for
 * damaged text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "app/session/lastanalysis/PersistedAnalysisSnapshot.hpp"
#include "platform/base/Json.hpp"
#include "support/FingerprintFixtures.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

std::string encoded(const PersistedAnalysisSnapshot& snapshot) {
    std::string text;
    // The writer hands over the document in pieces whose borders mean nothing, so they have to be
    // joined before the text can be examined.
    snapshot.writeJSON([&](std::string_view piece) { text += piece; });
    return text;
}

PersistedAnalysisSnapshot decoded(const std::string& text) {
    std::stringbuf buffer(text);
    return PersistedAnalysisSnapshot::readJSON(buffer);
}

// Two assets (one with full fingerprints and dates that carry fractions of a second), one
// decision, a progress and a manual keeper.
PersistedAnalysisSnapshot sample() {
    // Only the modification time has a fraction. The creation time is whole and must survive a
    // round trip unchanged.
    VideoAsset a = test::AssetBuilder("a", "/videos/Holiday 2024/a clip.mp4").size(100).modified(700000000.75).created(600000000);
    a.fastFingerprint = test::fingerprintOf(24, 1);
    a.verificationFingerprint = test::fingerprintOf(48, 2);
    VideoAsset b = test::AssetBuilder("b", "/videos/b.mp4").size(90).protectedFlag();
    PersistedAnalysisSnapshot snapshot;
    snapshot.assets = std::make_shared<const std::vector<VideoAsset>>(std::vector<VideoAsset>{a, b});
    snapshot.decisions = std::make_shared<const std::vector<MatchDecision>>(
        std::vector<MatchDecision>{test::decision("a", "b", MatchKind::same, 0.93)});
    snapshot.progress.discoveredVideos = 2;
    snapshot.progress.analyzedVideos = 2;
    snapshot.progress.phase = ScanPhase::verifyMatches;
    // A fraction of .9 tells cutting off from rounding: rounding would move the written time on by
    // one second.
    snapshot.completedAt = Date::fromSecondsSince1970(1765500000.9);
    snapshot.appVersion = "0.1.0";
    snapshot.manualKeeperAssetIDs = {"b"};
    return snapshot;
}

// The sample's document as a JSON value, to be changed by a case.
Json sampleJson() { return json::parse(encoded(sample())); }

TEST(PersistedAnalysisSnapshotTest, WritesCompactJSONWithItsKeysInOrderAndWholeSecondUTCDates) {
    const std::string text = encoded(sample());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The sample's paths contain spaces but no colon followed by a space, so a match could only
    // come from spacing between a key and its value.
    EXPECT_EQ(text.find(": "), std::string::npos);
    std::vector<std::size_t> positions;
    // The opening brackets belong to the search texts so that they match the keys and their kind
    // of value. The closing brace after the manual keepers shows that nothing follows them.
    for (const char* key : {"\"assets\":[", "\"decisions\":[", "\"progress\":{", "\"completedAt\":\"2025-12-12T00:40:00Z\"",
                            "\"appVersion\":\"0.1.0\"", "\"manualKeeperAssetIDs\":[\"b\"]}"}) {
        positions.push_back(text.find(key));
        // A missing key must fail here, since npos is the largest position and would still look
        // sorted at the end of the list.
        EXPECT_NE(positions.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // A nested date: the asset's modification time, its fraction dropped.
    EXPECT_NE(text.find("\"contentModificationDate\":\"2023-03-08T20:26:40Z\""), std::string::npos) << text.substr(0, 600);
}

TEST(PersistedAnalysisSnapshotTest, ReadsBackWhatItWroteUpToTheDroppedFractionsOfSeconds) {
    const PersistedAnalysisSnapshot original = sample();
    const PersistedAnalysisSnapshot read = decoded(encoded(original));

    // The expected list is the original with one change, the modification time cut to whole
    // seconds. The comparison then covers everything else, including both fingerprints.
    std::vector<VideoAsset> expected = *original.assets;
    expected[0].metadata.contentModificationDate = Date(700000000);
    EXPECT_EQ(*read.assets, expected);
    EXPECT_EQ(*read.decisions, *original.decisions);
    EXPECT_EQ(read.progress, original.progress);
    EXPECT_EQ(read.completedAt, Date::fromSecondsSince1970(1765500000));
    EXPECT_EQ(read.appVersion, "0.1.0");
    EXPECT_EQ(read.manualKeeperAssetIDs, (std::set<std::string>{"b"}));
}

TEST(PersistedAnalysisSnapshotTest, OptionalAndUnknownKeysAreAccepted) {
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
        {"manual keepers missing", [](Json& j) { j.erase("manualKeeperAssetIDs"); }},
        {"manual keepers null", [](Json& j) { j["manualKeeperAssetIDs"] = nullptr; }},
        {"unknown key", [](Json& j) { j["futureKey"] = {{"nested", Json::array({1, 2})}}; }},
        {"another version", [](Json& j) { j["appVersion"] = "99.0 (1234)"; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Json document = sampleJson();
        // The sample has the keeper "b". Emptying the list first lets all cases share the check
        // for no keepers, whether the change touches that key or not.
        document["manualKeeperAssetIDs"] = Json::array();
        change(document);
        const PersistedAnalysisSnapshot read = decoded(document.dump());
        EXPECT_EQ(read.assets->size(), 2U);
        EXPECT_EQ(read.decisions->size(), 1U);
        EXPECT_TRUE(read.manualKeeperAssetIDs.empty());
    }
}

// A loaded archive's unconfirmed matches travel with it; a scan's result writes the six keys alone,
// and a file without the count (or with null) reads as none.
TEST(PersistedAnalysisSnapshotTest, AnArchivesUnconfirmedMatchesAreKeptOnlyWhenThereAreSome) {
    const std::string plain = encoded(sample());
    EXPECT_EQ(plain.find("unconfirmedArchiveMatches"), std::string::npos);
    EXPECT_EQ(decoded(plain).unconfirmedArchiveMatches, 0);

    PersistedAnalysisSnapshot loaded = sample();
    loaded.unconfirmedArchiveMatches = 3;
    const std::string text = encoded(loaded);
    // The comma before and the brace after show that the count is added as the last key, behind
    // the usual six.
    EXPECT_NE(text.find(",\"unconfirmedArchiveMatches\":3}"), std::string::npos) << text.substr(text.size() - 80);
    EXPECT_EQ(decoded(text).unconfirmedArchiveMatches, 3);

    Json document = json::parse(text);
    document["unconfirmedArchiveMatches"] = nullptr;
    EXPECT_EQ(decoded(document.dump()).unconfirmedArchiveMatches, 0);
}

TEST(PersistedAnalysisSnapshotTest, TextThatIsNoSnapshotIsAJsonError) {
    const std::string whole = encoded(sample());
    // The texts are made by functions, so each is built inside the loop under its own trace; whole
    // is captured by reference and outlives them.
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"truncated", [&] { return whole.substr(0, whole.size() / 2); }},
        {"empty file", [] { return std::string(); }},
        {"not an object", [] { return std::string("[1,2]"); }},
        {"trailing garbage", [&] { return whole + "x"; }},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decoded(text()), json::JsonError);
    }
    // Each change breaks one thing in a document that is otherwise valid, so the error can be put
    // down to that change. A date must be text even where the number would name the same moment,
    // and the unconfirmed count must be a whole number that is not negative.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> changes = {
        {"no assets", [](Json& j) { j.erase("assets"); }},
        {"no decisions", [](Json& j) { j.erase("decisions"); }},
        {"no progress", [](Json& j) { j.erase("progress"); }},
        {"no completedAt", [](Json& j) { j.erase("completedAt"); }},
        {"no appVersion", [](Json& j) { j.erase("appVersion"); }},
        {"assets not a list", [](Json& j) { j["assets"] = Json::object(); }},
        {"an asset not an object", [](Json& j) { j["assets"].push_back(5); }},
        {"an asset without its id", [](Json& j) { j["assets"][1].erase("id"); }},
        {"a decision of another kind", [](Json& j) { j["decisions"][0]["kind"] = "maybe"; }},
        {"completedAt a number", [](Json& j) { j["completedAt"] = 786000000.0; }},
        {"completedAt not a date", [](Json& j) { j["completedAt"] = "yesterday"; }},
        {"a nested date as a number", [](Json& j) { j["assets"][0]["metadata"]["contentModificationDate"] = 7.0e8; }},
        {"manual keepers not a list", [](Json& j) { j["manualKeeperAssetIDs"] = "b"; }},
        {"a manual keeper not a text", [](Json& j) { j["manualKeeperAssetIDs"] = Json::array({1}); }},
        {"unconfirmed matches a text", [](Json& j) { j["unconfirmedArchiveMatches"] = "2"; }},
        {"unconfirmed matches a fraction", [](Json& j) { j["unconfirmedArchiveMatches"] = 1.5; }},
        {"unconfirmed matches negative", [](Json& j) { j["unconfirmedArchiveMatches"] = -1; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A fresh copy for each case keeps one change from spoiling the next.
        Json document = sampleJson();
        change(document);
        EXPECT_THROW(decoded(document.dump()), json::JsonError);
    }
}

// A stream whose reading fails after a few bytes, as a disk error would.
class FailingBuffer final : public std::streambuf {
protected:
    // The first call offers ten characters and returns the first without consuming it, as
    // underflow must. The next call comes when those are used up, and throws.
    int_type underflow() override {
        if (served_) throw std::runtime_error("read error");
        served_ = true;
        setg(text_, text_, text_ + 10);
        return traits_type::to_int_type(*gptr());
    }

private:
    // Ten characters and the terminating zero, which is not offered to the reader. The text is a
    // valid beginning, so the parser has to ask for more instead of refusing what it has.
    char text_[11] = "{\"assets\":";
    bool served_ = false;
};

TEST(PersistedAnalysisSnapshotTest, AFailureToReadIsPassedOnAsItIsNotAsAJsonError) {
    FailingBuffer buffer;
    try {
        PersistedAnalysisSnapshot::readJSON(buffer);
        FAIL() << "no error";
    } catch (const json::JsonError& error) {
        FAIL() << "reported as damaged text: " << error.what();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "read error");
    }
}

} // namespace
} // namespace veradon
