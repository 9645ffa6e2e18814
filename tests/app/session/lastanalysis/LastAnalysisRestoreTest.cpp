/*
 * Checks the two steps that bring back the last analysis: decode reads the file into a snapshot,
 * and prepare compares that snapshot with the disk and the settings and builds the result to show.
 * Both report progress on one scale of units, which the fixture collects in order: decoding ends
 * at 300, the file checks run from there to 820, and the rest ends at 960. The fixture's discard
 * callback deletes the file and counts the call, so a test can tell damaged text from a file that
 * could not be read or a cancelled read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stop_token>

#include "app/session/lastanalysis/LastAnalysisRestore.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/base/Json.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;
using Units = std::vector<std::int64_t>;

class LastAnalysisRestoreTest : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / "last.json"; }
    void writeFile(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
    void writeFile(const PersistedAnalysisSnapshot& snapshot) const {
        // The stream is closed when it goes out of scope on return, so the file is complete before
        // a test decodes it.
        std::ofstream out(file(), std::ios::binary);
        snapshot.writeJSON([&](std::string_view text) { out << text; });
    }
    LastAnalysisRestore::ReportUnits recorder() {
        return [this](std::int64_t completed) { units.push_back(completed); };
    }
    PersistedAnalysisSnapshot decode() {
        // The deletion is done by this callback, so the file disappears only if decode asks for
        // it.
        return LastAnalysisRestore::decode(file(), recorder(), [this] { fs::remove(file()); ++discards; });
    }
    // An asset whose file exists in the sandbox (or not, for `present` false); assets of one
    // `content` are byte-identical copies, so that they group around any of them.
    VideoAsset asset(const std::string& id, const std::string& relativePath, bool present = true,
                     const std::string& content = "") {
        const fs::path path = dir.path() / relativePath;
        // The file on disk holds just the id, although the record gives a size of 100. The tests
        // expect such assets to be kept, so here it matters that the file exists, not that its
        // length agrees.
        if (present) dir.write(relativePath, id);
        VideoAsset made = test::AssetBuilder(id, path.string()).size(100);
        made.exactHash = content;
        return made;
    }
    static PersistedAnalysisSnapshot snapshotOf(std::vector<VideoAsset> assets, std::vector<MatchDecision> decisions,
                                                Ids keepers = {}) {
        PersistedAnalysisSnapshot snapshot;
        snapshot.assets = std::make_shared<const std::vector<VideoAsset>>(std::move(assets));
        snapshot.decisions = std::make_shared<const std::vector<MatchDecision>>(std::move(decisions));
        snapshot.manualKeeperAssetIDs = std::move(keepers);
        // A number unrelated to how many assets a test passes, so that finding 7 in the result
        // shows the progress was carried over and not counted again.
        snapshot.progress.discoveredVideos = 7;
        return snapshot;
    }
    std::optional<RestoredAnalysisResult> prepare(const PersistedAnalysisSnapshot& snapshot, const Ids& protectedPaths = {},
                                                  ResultPrecision precision = ResultPrecision::allVisual) {
        return LastAnalysisRestore::prepare(snapshot, protectedPaths, precision, AppSettingsSnapshot{}.keeperPolicy(),
                                            recorder());
    }
    test::TempDir dir;
    Units units;
    int discards = 0;
};

TEST_F(LastAnalysisRestoreTest, ReadingReportsEachChunkThenTheReadAndDecodedUnits) {
    // About 9.4 MB: three chunks of 4 MiB.
    PersistedAnalysisSnapshot snapshot = snapshotOf({test::AssetBuilder("a", "/v/a.mp4")}, {});
    std::string text;
    snapshot.writeJSON([&](std::string_view piece) { text += piece; });
    // The bulk is white space between tokens, which no value holds.
    text.insert(1, std::string(9'400'000 - text.size(), ' '));
    writeFile(text);
    const double size = static_cast<double>(fs::file_size(file()));
    const PersistedAnalysisSnapshot read = decode();

    EXPECT_EQ(read.assets->size(), 1U);
    // The read covers units 10 to 190 in proportion to the bytes, rounded down. The first chunk
    // gives 180 * 4194304 / 9400000 = 80.3, so 90; the second gives 160.6, so 170. The third holds
    // the last 1,011,392 bytes and reaches 190.
    const auto after = [&](double bytes) { return 10 + static_cast<std::int64_t>(180 * std::min(bytes / size, 1.0)); };
    EXPECT_EQ(units, (Units{after(4194304), after(2 * 4194304.0), 190, 210, 300}));
    EXPECT_EQ(discards, 0);
}

TEST_F(LastAnalysisRestoreTest, OnlyTextThatIsNoSnapshotDeletesTheFile) {
    // This is well-formed JSON, but completedAt is a number where a date text is required. A
    // document of the wrong shape is thus discarded just like broken syntax.
    writeFile("{\"assets\":[],\"decisions\":[],\"progress\":{},\"completedAt\":12,\"appVersion\":\"1\"}");
    EXPECT_THROW(decode(), json::JsonError);
    EXPECT_EQ(discards, 1);
    EXPECT_FALSE(fs::exists(file()));

    // A file that cannot be read (here a folder in its place) stays, without a discard.
    fs::create_directories(file());
    EXPECT_THROW(decode(), FileError);
    EXPECT_EQ(discards, 1);
    EXPECT_TRUE(fs::exists(file()));
    // The folder is empty, so remove can delete it; that leaves nothing at the path for the next
    // step.
    fs::remove(file());

    // No file: the same, nothing is created.
    EXPECT_THROW(decode(), FileError);
    EXPECT_EQ(discards, 1);
}

TEST_F(LastAnalysisRestoreTest, ACancelledReadStopsAndKeepsTheFile) {
    writeFile(snapshotOf({test::AssetBuilder("a", "/v/a.mp4")}, {}));
    std::stop_source stop;
    stop.request_stop();
    // decode takes no token: it finds the stop request through the scope active around the call.
    // Stopping says nothing about the text, so it must not lead to a discard.
    const cancellation::Scope scope(stop.get_token());
    EXPECT_THROW(decode(), CancellationError);
    EXPECT_EQ(discards, 0);
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(LastAnalysisRestoreTest, FilesAreCheckedEvery128AndAfterTheLast) {
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    for (int i = 0; i < 300; ++i) {
        // Only even numbers get a file, so 150 of the 300 exist. The shared content makes them
        // exact copies that can form one group around a0.
        assets.push_back(asset("a" + std::to_string(i), "lib/" + std::to_string(i) + ".mp4", i % 2 == 0, "same"));
        if (i > 0) decisions.push_back(test::decision("a0", assets.back().id, MatchKind::exact));
    }
    // No decision names this asset, yet it is checked and kept like the others, which makes 301
    // files to check.
    assets.push_back(asset("unreferenced", "lib/u.mp4"));
    const auto result = prepare(snapshotOf(assets, decisions));
    ASSERT_TRUE(result.has_value());
    // The checks spread 520 units over 301 files from 300 on, in whole numbers: 520 * 128 / 301 =
    // 221 gives 521 and 520 * 256 / 301 = 442 gives 742. The last file ends the range at 820.
    EXPECT_EQ(units, (Units{300 + 520 * 128 / 301, 300 + 520 * 256 / 301, 820, 840, 960}));
    EXPECT_EQ(result->assets->size(), 151U); // the 150 even files and the unreferenced one
    EXPECT_EQ(result->decisions->size(), 149U); // to the 149 even files that still exist
    ASSERT_EQ(result->groups->size(), 1U);
    EXPECT_EQ(result->groups->front().assets.size(), 150U);
    EXPECT_EQ(result->progress.discoveredVideos, 7);
}

TEST_F(LastAnalysisRestoreTest, WithNothingToCheckTheChecksEndAtOnce) {
    units.clear();
    const auto alone = prepare(snapshotOf({asset("a", "a.mp4")}, {}));
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(alone->groups->empty());
    // With a single file the first report is also the last: 300 + 520 * 1 / 1 = 820.
    EXPECT_EQ(units, (Units{820, 840, 960}));

    units.clear();
    // A snapshot without assets gives no result at all, so the later units 840 and 960 are not
    // reported.
    EXPECT_FALSE(prepare(snapshotOf({}, {})).has_value());
    EXPECT_EQ(units, (Units{820}));
}

TEST_F(LastAnalysisRestoreTest, TheResultIsRecheckedAgainstTheDiskAndTheCurrentSettings) {
    const std::string protectedFolder = (dir.path() / "safe").string();
    std::vector<VideoAsset> assets = {
        asset("keep", "main/keep.mp4", true, "k"),   asset("copy", "safe/copy.mp4", true, "k"),
        asset("gone", "main/gone.mp4", false, "k"),  asset("stored", "old/stored.mp4", true, "k"),
        asset("probable", "main/probable.mp4"),      asset("lone", "main/lone.mp4"),
        asset("deep", "safe/inner/deep.mp4"),
    };
    // Index 3 is "stored". The old flag must give way to what the current protected folders say.
    assets[3].isProtected = true;
    const std::vector<MatchDecision> decisions = {
        test::decision("keep", "copy", MatchKind::exact),     test::decision("keep", "gone", MatchKind::exact),
        test::decision("keep", "stored", MatchKind::exact),   test::decision("lone", "probable", MatchKind::probable),
    };
    // "gone" lost its file; "probable" leads no group under the confident precision.
    const auto result = prepare(snapshotOf(assets, decisions, {"copy", "gone", "probable"}), {protectedFolder},
                                ResultPrecision::confident);
    ASSERT_TRUE(result.has_value());

    // The size and the missing id are checked before the lookups with [], because [] would add an
    // absent id as unprotected and hide the gap.
    std::map<std::string, bool> protection;
    for (const auto& a : *result->assets) protection[a.id] = a.isProtected;
    EXPECT_EQ(protection.size(), 6U) << "the gone file is left out";
    EXPECT_FALSE(protection.contains("gone"));
    EXPECT_TRUE(protection["copy"]);    // its folder is protected now
    EXPECT_TRUE(protection["deep"]);    // below a protected folder
    EXPECT_FALSE(protection["stored"]); // stored as protected, its folder no longer is
    EXPECT_FALSE(protection["keep"]);

    std::vector<std::string> kept;
    // Each decision here has a different right-hand asset, so that id is enough to tell which
    // decisions are left and in what order.
    for (const auto& d : *result->decisions) kept.push_back(d.rightAssetID);
    EXPECT_EQ(kept, (std::vector<std::string>{"copy", "stored", "probable"})); // all kinds, existing files only

    // The probable match stays among the decisions but forms no group under the confident
    // precision, so only the exact copies around "keep" are grouped.
    ASSERT_EQ(result->groups->size(), 1U);
    const MatchGroup& group = result->groups->front();
    Ids members;
    for (const auto& member : group.assets) members.insert(member.id);
    EXPECT_EQ(members, (Ids{"keep", "copy", "stored"}));
    EXPECT_EQ(group.suggestedKeepAssetID, std::optional<std::string>("copy")); // the manual keeper leads
    EXPECT_EQ(result->manualKeeperAssetIDs, Ids{"copy"});
}

TEST_F(LastAnalysisRestoreTest, WhenEveryFileIsGoneTheResultHasNoGroups) {
    // Unlike an empty snapshot, one whose files have all disappeared still gives a result, with
    // empty lists. The manual keeper "a" is dropped along with its asset.
    const auto result = prepare(snapshotOf({asset("a", "a.mp4", false), asset("b", "b.mp4", false)},
                                           {test::decision("a", "b", MatchKind::exact)}, {"a"}));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->assets->empty());
    EXPECT_TRUE(result->decisions->empty());
    EXPECT_TRUE(result->groups->empty());
    EXPECT_TRUE(result->manualKeeperAssetIDs.empty());
}

} // namespace
} // namespace veradon
