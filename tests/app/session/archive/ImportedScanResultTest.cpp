#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/session/archive/ImportedScanResult.hpp"
#include "app/session/archive/ScanArchiveEntryIndex.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

// An archived result over real files: "old" is the root at export, "new" where it lies now.
class ImportedScanResultTest : public ::testing::Test {
protected:
    // A file under the new root holding `content` (else its id); the archived asset names it under
    // "old" with the content's hash. `cached`: the store holds that hash for the file, as after a
    // scan or an import that confirmed it.
    VideoAsset file(const std::string& id, const std::string& relative, bool cached = true,
                    std::optional<std::string> content = std::nullopt) {
        const fs::path path = newRoot() / relative;
        fs::create_directories(path.parent_path());
        const std::string text = content.value_or("video " + id);
        std::ofstream(path) << text;
        VideoAsset asset = test::AssetBuilder(id, path.string()).size(static_cast<std::int64_t>(text.size()));
        asset.exactHash = Sha256::hexDigest(text);
        if (cached) store.save(asset, std::nullopt);
        asset.url = FileURL((oldRoot() / relative).string());
        entries.push_back(entryFor(asset, "R", relative, path));
        return asset;
    }
    // The entry of an asset, with the size and modification time of the file at `current`.
    static ScanArchiveEntry entryFor(const VideoAsset& asset, std::optional<std::string> rootID,
                                     std::optional<std::string> relative, const fs::path& current) {
        ScanArchiveEntry entry;
        entry.originalPath = asset.url.path();
        entry.rootID = std::move(rootID);
        entry.relativePath = std::move(relative);
        entry.asset = asset;
        const FileStatus status = FileStatus::read(current);
        entry.fileSize = status.size;
        entry.modifiedAt = status.modifiedAt;
        return entry;
    }
    fs::path oldRoot() const { return dir.path() / "old"; }
    fs::path newRoot() const { return dir.path() / "new"; }

    std::optional<ImportedScanResult> prepare(const std::vector<VideoAsset>& assets,
                                              const std::vector<MatchDecision>& decisions,
                                              ResultPrecision precision = ResultPrecision::confident,
                                              const std::set<std::string>& protectedPaths = {}) {
        const ScanArchiveResult archived{assets, decisions, std::nullopt};
        std::unordered_set<std::string> wanted;
        for (const auto& asset : assets) wanted.insert(asset.id);
        ScanArchiveEntryIndex index(wanted);
        for (const auto& entry : entries) index.add(entry);
        return ImportedScanResult::prepare(archived, index, mappings, folders, store, protectedPaths, precision,
                                           KeeperPolicy{},
                                           [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
    }
    static std::vector<std::string> ids(const std::vector<VideoAsset>& assets) {
        std::vector<std::string> list;
        for (const auto& asset : assets) list.push_back(asset.id);
        return list;
    }

    test::TempDir dir;
    FingerprintStore store{FingerprintStore::databasePath(dir.path() / "db")};
    std::vector<ScanArchiveEntry> entries;
    std::map<std::string, FileURL> mappings{{"R", FileURL((dir.path() / "new").string(), true)}};
    std::vector<FileURL> folders; // chosen folders besides the relinked root
    Calls calls;
};

TEST_F(ImportedScanResultTest, KeepsTheFilesFoundUnchangedAtTheirRelinkedPlaces) {
    const VideoAsset a = file("a", "a.mov");
    const VideoAsset b = file("b", "sub/b.mov");
    VideoAsset uncached = file("c", "c.mov", false);
    const VideoAsset missing = file("d", "d.mov");
    fs::remove(newRoot() / "d.mov");
    const VideoAsset changed = file("e", "e.mov");
    std::ofstream(newRoot() / "e.mov", std::ios::app) << " grown";
    VideoAsset noEntry = test::AssetBuilder("f", (oldRoot() / "f.mov").string());

    // An entry without a root id stands for its original path while a current file is there, and
    // only below a chosen folder.
    const fs::path chosen = dir.path() / "chosen";
    fs::create_directories(chosen);
    folders.push_back(FileURL(chosen.string(), true));
    const fs::path rootless = chosen / "rootless.mov";
    std::ofstream(rootless) << "rootless";
    const VideoAsset kept = test::AssetBuilder("g", rootless.string()).size(8);
    entries.push_back(entryFor(kept, std::nullopt, std::nullopt, rootless));
    const fs::path outside = dir.path() / "outside.mov";
    std::ofstream(outside) << "outside";
    const VideoAsset elsewhere = test::AssetBuilder("i", outside.string()).size(7);
    entries.push_back(entryFor(elsewhere, std::nullopt, std::nullopt, outside));
    // A root that was not relinked drops its file, even where the original path exists.
    const VideoAsset unrelinked = test::AssetBuilder("h", outside.string()).size(7);
    entries.push_back(entryFor(unrelinked, "UNMAPPED", "outside.mov", outside));

    const auto result = prepare({a, b, uncached, missing, changed, noEntry, kept, elsewhere, unrelinked}, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(ids(result->assets), (std::vector<std::string>{"a", "b", "c", "g"}));
    EXPECT_EQ(result->assets[0].url.path(), (newRoot() / "a.mov").string());
    EXPECT_EQ(result->assets[1].url.path(), (newRoot() / "sub" / "b.mov").string());
    EXPECT_EQ(result->assets[3].url.path(), rootless.string());
    EXPECT_EQ(result->filesOutsideFolders, 1);
    // The hash is the one the store holds for the file now: none for the file it has no row for.
    EXPECT_EQ(result->assets[0].exactHash, a.exactHash);
    EXPECT_EQ(result->assets[2].exactHash, "");
    EXPECT_EQ(calls, (Calls{{0, 9}, {9, 9}}));
}

TEST_F(ImportedScanResultTest, AnExactClaimStaysOnlyForFilesOfOneSizeAndHashHere) {
    struct Case {
        const char* name;
        std::optional<std::string> rightContent; // the left file holds "same bytes!"
        bool rightCached;
        MatchKind kind;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the same content", "same bytes!", true, MatchKind::exact, true},
        {"another content of the same size", "other bytes", true, MatchKind::exact, false},
        {"another size", "longer other bytes", true, MatchKind::exact, false},
        {"a file whose hash no one confirmed", "same bytes!", false, MatchKind::exact, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(newRoot());
        entries.clear();
        const VideoAsset left = file("l", "left.mov", true, "same bytes!");
        VideoAsset right = file("r", "right.mov", c.rightCached, c.rightContent);
        const auto result = prepare({left, right}, {test::decision("l", "r", c.kind)}, ResultPrecision::allVisual);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->assets.size(), 2U) << "the files stay listed";
        EXPECT_EQ(result->decisions.size(), c.kept ? 1U : 0U);
        EXPECT_EQ(result->groups.size(), c.kept ? 1U : 0U);
        EXPECT_EQ(result->droppedExactClaims, c.kept ? 0 : 1);
        EXPECT_EQ(result->unconfirmedMatches, c.kept ? 0 : 1);
    }
}

// A visual decision of the archive rests on fingerprints made elsewhere (or on an edit): it groups
// nothing, whatever the files, and is left to a scan here.
TEST_F(ImportedScanResultTest, AVisualClaimGroupsNoFileWhateverTheFiles) {
    struct Case {
        const char* name;
        std::string rightContent; // the left file holds "one video"
        MatchKind kind;
    };
    const std::vector<Case> cases = {
        {"the same video claimed for two different videos", "another video", MatchKind::same},
        {"a probable match claimed for two different videos", "another video", MatchKind::probable},
        {"the same video claimed for two byte copies", "one video", MatchKind::same},
        {"a difference claimed for two videos", "another video", MatchKind::different},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(newRoot());
        entries.clear();
        const VideoAsset left = file("l", "left.mov", true, "one video");
        const VideoAsset right = file("r", "right.mov", true, c.rightContent);
        const auto result = prepare({left, right}, {test::decision("l", "r", c.kind, 1.0)}, ResultPrecision::allVisual);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->assets.size(), 2U) << "the files stay listed";
        EXPECT_TRUE(result->decisions.empty());
        EXPECT_TRUE(result->groups.empty());
        EXPECT_EQ(result->droppedVisualClaims, 1);
        EXPECT_EQ(result->droppedExactClaims, 0);
        EXPECT_EQ(result->unconfirmedMatches, c.kind == MatchKind::different ? 0 : 1);
    }
}

// A claim of the archive whose file is not taken back (changed since the export, or gone) cannot be
// confirmed here and is counted for the scan that can; one whose file lies outside the chosen and
// relinked folders, or whose root was not relinked, is nothing a scan here looks at; a difference
// claims no match.
TEST_F(ImportedScanResultTest, AClaimOnAFileNotTakenBackIsUnconfirmedUnlessTheFileLiesElsewhere) {
    struct Case {
        const char* name;
        std::function<VideoAsset()> right; // the right file (the left one, "l", is kept)
        MatchKind kind;
        std::int64_t unconfirmed;
    };
    const auto changed = [&] {
        VideoAsset right = file("r", "right.mov", true, "same bytes!");
        fs::last_write_time(newRoot() / "right.mov", fs::last_write_time(newRoot() / "right.mov") + std::chrono::hours(1));
        return right;
    };
    const auto gone = [&] {
        VideoAsset right = file("r", "right.mov", true, "same bytes!");
        fs::remove(newRoot() / "right.mov");
        return right;
    };
    const auto outside = [&] {
        const fs::path path = dir.path() / "outside.mov";
        std::ofstream(path) << "same bytes!";
        const VideoAsset right = test::AssetBuilder("r", path.string()).size(11);
        entries.push_back(entryFor(right, std::nullopt, std::nullopt, path));
        return right;
    };
    const auto unrelinked = [&] {
        VideoAsset right = file("r", "right.mov", true, "same bytes!");
        entries.back().rootID = "UNMAPPED";
        return right;
    };
    const std::vector<Case> cases = {
        {"exact, the copy touched", changed, MatchKind::exact, 1},
        {"same video, the copy touched", changed, MatchKind::same, 1},
        {"probable, the copy touched", changed, MatchKind::probable, 1},
        {"different, the copy touched", changed, MatchKind::different, 0},
        {"exact, the copy gone", gone, MatchKind::exact, 1},
        {"exact, the copy outside the folders", outside, MatchKind::exact, 0},
        {"exact, the copy's root not relinked", unrelinked, MatchKind::exact, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(newRoot());
        entries.clear();
        const VideoAsset left = file("l", "left.mov", true, "same bytes!");
        const VideoAsset right = c.right();
        const auto result = prepare({left, right}, {test::decision("l", "r", c.kind, 1.0)}, ResultPrecision::allVisual);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(ids(result->assets), (std::vector<std::string>{"l"}));
        EXPECT_TRUE(result->groups.empty());
        EXPECT_EQ(result->unconfirmedMatches, c.unconfirmed);
    }
}

TEST_F(ImportedScanResultTest, TwoAssetsAtOneFileKeepOnlyTheFirst) {
    // A crafted result that pairs a file with itself under two ids: removing "the copy" would
    // remove the only file.
    const VideoAsset a = file("a", "a.mov");
    VideoAsset alias = a;
    alias.id = "alias";
    entries.push_back(entryFor(alias, "R", "a.mov", newRoot() / "a.mov"));
    const auto result = prepare({a, alias}, {test::decision("a", "alias", MatchKind::exact)});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(ids(result->assets), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(result->groups.empty());
    EXPECT_EQ(result->unconfirmedMatches, 0) << "a file with itself is no match to confirm";
}

TEST_F(ImportedScanResultTest, TheFirstEntryOfAnAssetIdDecidesItsPlace) {
    const VideoAsset a = file("a", "first.mov");
    file("a", "second.mov");
    const auto result = prepare({a}, {});
    ASSERT_EQ(result->assets.size(), 1U);
    EXPECT_EQ(result->assets[0].url.lastPathComponent(), "first.mov");
}

TEST_F(ImportedScanResultTest, ProtectionIsTakenFromTheProtectedFoldersAtTheNewPlace) {
    const VideoAsset inProtected = file("a", "vault/a.mov");
    const VideoAsset below = file("d", "vault/deeper/d.mov");
    VideoAsset archivedProtected = file("b", "b.mov");
    archivedProtected.isProtected = true;
    const VideoAsset plain = file("c", "c.mov");
    const auto result = prepare({inProtected, below, archivedProtected, plain}, {}, ResultPrecision::confident,
                                {(newRoot() / "vault").string(), (oldRoot()).string()});
    ASSERT_EQ(result->assets.size(), 4U);
    EXPECT_TRUE(result->assets[0].isProtected);
    EXPECT_TRUE(result->assets[1].isProtected) << "a folder protects everything below it";
    EXPECT_FALSE(result->assets[2].isProtected) << "the archived flag does not come back without its folder";
    EXPECT_FALSE(result->assets[3].isProtected) << "the old folder's protection does not follow the file";
}

TEST_F(ImportedScanResultTest, DecisionsFollowTheKeptFilesAndGroupsThePrecision) {
    const VideoAsset a = file("a", "a.mov", true, "one video");
    const VideoAsset b = file("b", "b.mov", true, "one video");
    const VideoAsset c = file("c", "c.mov");
    const VideoAsset d = file("d", "d.mov");
    const VideoAsset gone = file("x", "x.mov", true, "one video");
    fs::remove(newRoot() / "x.mov");
    const std::vector<MatchDecision> decisions = {test::decision("a", "b", MatchKind::exact),
                                                  test::decision("a", "x", MatchKind::exact),
                                                  test::decision("c", "d", MatchKind::probable)};
    const auto result = prepare({a, b, c, d, gone}, decisions, ResultPrecision::exactOnly);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->decisions.size(), 1U); // a-x left with x; the probable one is left to a scan here
    EXPECT_EQ(result->droppedVisualClaims, 1);
    ASSERT_EQ(result->groups.size(), 1U);
    EXPECT_EQ(ids(result->groups[0].assets), (std::vector<std::string>{"a", "b"}));

    const ScanProgress& p = result->progress;
    EXPECT_EQ(p.discoveredVideos, 4);
    EXPECT_EQ(p.analyzedVideos, 4);
    EXPECT_EQ(p.exactPrefilterVideos, 4);
    EXPECT_EQ(p.exactHashVideos, 4); // the hashes the store holds for the kept files
    EXPECT_EQ(p.visualCandidateVideos, 4);
    EXPECT_EQ(p.screenedVideos, 4);
    EXPECT_EQ(p.fingerprintedVideos, 0);
    EXPECT_EQ(p.candidatePairs, 1);
    EXPECT_EQ(p.verifiedPairs, 1);
    EXPECT_EQ(p.probableGroups, 1);
    EXPECT_FALSE(p.phase.has_value());
    EXPECT_FALSE(p.verificationAssetVideos.has_value());
}

TEST_F(ImportedScanResultTest, NoResultNoFileAndCancellation) {
    ScanArchiveEntryIndex index({});
    EXPECT_FALSE(ImportedScanResult::prepare(std::nullopt, index, mappings, folders, store, {}, ResultPrecision::allVisual,
                                             KeeperPolicy{})
                     .has_value());

    // With no kept file: nothing, and a progress of zeros.
    const VideoAsset a = file("a", "a.mov");
    fs::remove(newRoot() / "a.mov");
    const auto empty = prepare({a}, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->assets.empty());
    EXPECT_TRUE(empty->groups.empty());
    EXPECT_EQ(empty->progress, ScanProgress{});

    // Progress every 128 files and after the last.
    std::vector<VideoAsset> many;
    for (int i = 0; i < 300; ++i) many.push_back(test::AssetBuilder("n" + std::to_string(i), "/nowhere.mov"));
    calls.clear();
    prepare(many, {});
    EXPECT_EQ(calls, (Calls{{0, 300}, {128, 300}, {256, 300}, {300, 300}}));

    std::stop_source stop;
    stop.request_stop();
    cancellation::Scope scope(stop.get_token());
    EXPECT_THROW(prepare(many, {}), CancellationError);
}

} // namespace
} // namespace veradon
