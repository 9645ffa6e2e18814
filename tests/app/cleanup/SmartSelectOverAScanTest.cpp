// The keeper a real scan suggests and the copies Smart Select then proposes, over clips made with
// ffmpeg and scanned with the real fingerprint store and media back end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/cleanup/CleanupPlanner.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/ContentEditClips.hpp"
#include "support/DamagedCopyClips.hpp"
#include "support/EditedCopyClips.hpp"
#include "support/FfmpegClips.hpp"
#include "support/LookalikeClips.hpp"
#include "support/SceneLookalikeClips.hpp"
#include "support/ScreenRecordingClips.hpp"
#include "support/StretchEditClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using IDs = std::set<std::string>;

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};

class SmartSelectOverAScan : public ::testing::Test {
public:
    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        root_ = fs::canonical(folder_.path());
    }

    fs::path at(const std::string& relative) const { return root_ / "lib" / relative; }

    // A 6-second clip of the given lavfi pattern and size at `relative`, with its parent folders.
    void makeClip(const std::string& relative, const std::string& pattern, const std::string& size) const {
        fs::create_directories(at(relative).parent_path());
        std::vector<std::string> options = {"-t", "6"};
        options.insert(options.end(), kH264.begin(), kH264.end());
        ASSERT_TRUE(test::makeClip(at(relative), pattern + "=size=" + size + ":rate=25", options)) << relative;
    }

    // A re-encode of `from` scaled to `size` ("320:240").
    void scaledCopy(const std::string& from, const std::string& to, const std::string& size) const {
        fs::create_directories(at(to).parent_path());
        ASSERT_TRUE(test::runFfmpeg({"-i", at(from).string(), "-vf", "scale=" + size, "-c:v", "libx264", at(to).string()})) << to;
    }

    void copy(const std::string& from, const std::string& to) const {
        fs::create_directories(at(to).parent_path());
        fs::copy_file(at(from), at(to));
    }

    void setModified(const std::string& relative, const char* iso8601) const {
        const double seconds = Date::fromIso8601(iso8601)->secondsSince1970();
        const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at(relative).c_str(), times, 0), 0) << std::strerror(errno);
    }

    // An empty library (its Movies and Downloads folders) and no store, for the next case of a table.
    void emptyLibrary() const {
        fs::remove_all(root_ / "lib");
        fs::remove(root_ / "fingerprints.sqlite");
        fs::create_directories(at("Movies"));
        fs::create_directories(at("Downloads"));
    }

    // Dates `older` (2020) before `newer` (2024).
    void dateOlderAndNewer(const std::string& older, const std::string& newer) const {
        setModified(older, "2020-05-01T10:00:00Z");
        setModified(newer, "2024-05-01T10:00:00Z");
    }

    // A zoom of `seconds` into the Mandelbrot set (320×240, 25 frames a second, H.264 at CRF 30) at
    // `path`. True on success.
    static bool makeZoom(const fs::path& path, int seconds) {
        return test::makeClip(path, "mandelbrot=size=320x240:rate=25",
                              {"-t", std::to_string(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "30"});
    }

    // One scan of the library folder with the store the last scan left, through the default media
    // back end unless `extractor` is given.
    ScanResult scan(ScanSession session, std::shared_ptr<VideoContentExtracting> extractor = nullptr) const {
        auto store = std::make_shared<FingerprintStore>(root_ / "fingerprints.sqlite");
        const VideoScanner scanner(store, extractor ? std::move(extractor) : VideoContentExtractorFactory::makeDefault());
        ThreadExecutor mainExecutor;
        ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);
        session.roots = {FileURL::fromPath(root_ / "lib", true)};
        return pipeline.run(session, [](const ScanEvent&) {}, [] {});
    }

    // One scan of the library folder for all visual matches, with the store the last scan left.
    ScanResult scanAllVisual(std::shared_ptr<VideoContentExtracting> extractor = nullptr) const {
        ScanSession session;
        session.resultPrecision = ResultPrecision::allVisual;
        return scan(session, std::move(extractor));
    }

    // A minute's talk in two copies: a smaller complete one (CRF 30) at Movies/talk.mp4 and the
    // source remuxed to Matroska at Downloads/talk.mkv, cut at `share` of its bytes as a stopped
    // download leaves it. True on success.
    bool makeTalkAndCutRemux(double share) const {
        const fs::path source = root_ / "source.mp4";
        fs::create_directories(at("Movies"));
        fs::create_directories(at("Downloads"));
        if (!test::makeClip(source, "mandelbrot=size=320x240:rate=25:end_pts=1600", {"-t", "60", "-c:v", "libx264", "-pix_fmt", "yuv420p"}) ||
            !test::runFfmpeg({"-i", source.string(), "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
                              at("Movies/talk.mp4").string()}) ||
            !test::runFfmpeg({"-i", source.string(), "-c", "copy", at("Downloads/talk.mkv").string()}))
            return false;
        const auto size = fs::file_size(at("Downloads/talk.mkv"));
        fs::resize_file(at("Downloads/talk.mkv"), static_cast<std::uintmax_t>(static_cast<double>(size) * share));
        return true;
    }

    // The path of each asset id of the result.
    static std::map<std::string, std::string> pathsByID(const ScanResult& result) {
        std::map<std::string, std::string> paths;
        for (const MatchGroup& group : result.groups) {
            for (const VideoAsset& asset : group.assets) paths[asset.id] = asset.url.path();
        }
        return paths;
    }

    static std::set<std::string> pathsOf(const ScanResult& result, const std::set<std::string>& ids) {
        const auto paths = pathsByID(result);
        std::set<std::string> out;
        for (const std::string& id : ids) out.insert(paths.at(id));
        return out;
    }

    static std::string keeperPath(const ScanResult& result, const MatchGroup& group) {
        return group.suggestedKeepAssetID ? pathsByID(result).at(*group.suggestedKeepAssetID) : "<none>";
    }

    static const VideoAsset* assetAt(const MatchGroup& group, const fs::path& path) {
        for (const VideoAsset& asset : group.assets) {
            if (asset.url.path() == path.string()) return &asset;
        }
        return nullptr;
    }

    static std::string idOf(const ScanResult& result, const fs::path& path) {
        for (const auto& [id, assetPath] : pathsByID(result)) {
            if (assetPath == path.string()) return id;
        }
        return "<not grouped>";
    }

    test::TempDir folder_;
    fs::path root_;
};

// The agent tags each duplicate it confirms; at the next scan that copy is neither kept for its tag
// nor spared by Smart Select as a tagged file. A tag the user gave still does both.
TEST_F(SmartSelectOverAScan, TheAgentsDuplicateTagNeitherKeepsNorSparesACopy) {
    makeClip("Movies/holiday.mp4", "testsrc2", "640x480");
    scaledCopy("Movies/holiday.mp4", "Downloads/holiday.mp4", "320:240");
    makeClip("Movies/party.mp4", "mandelbrot", "320x240");
    scaledCopy("Movies/party.mp4", "Downloads/party.mp4", "160:120");
    // Both tag attributes, as the agent writes them; the party copy carries a tag of the user's.
    try {
        if (!tags::addXdgTag(at("Downloads/holiday.mp4"), "Veradon: duplicate")) GTEST_SKIP() << "no user attributes here";
        tags::addUserTag(at("Downloads/holiday.mp4"), "Veradon: duplicate");
        tags::addXdgTag(at("Downloads/party.mp4"), "Party");
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }

    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 2u);
    std::map<std::string, std::string> keepers;
    for (const MatchGroup& group : result.groups) keepers[group.assets.front().displayName()] = keeperPath(result, group);
    EXPECT_EQ(keepers["holiday.mp4"], at("Movies/holiday.mp4").string());
    EXPECT_EQ(keepers["party.mp4"], at("Downloads/party.mp4").string());

    const SmartSelectionReport report =
        CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {false, false});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), (std::set<std::string>{at("Downloads/holiday.mp4").string(),
                                                                                at("Movies/party.mp4").string()}));
    EXPECT_EQ(report.taggedFileCount, 0);
}

// With bundle files not allowed, a copy outside an application's library is never proposed because
// the keeper order favours the library's copy; the user's own choice of keeper still stands.
TEST_F(SmartSelectOverAScan, WithoutBundleFilesTheCopyOutsideTheLibraryStays) {
    makeClip("Movies/a.mp4", "testsrc2", "320x240");
    copy("Movies/a.mp4", "Photos Library.photoslibrary/originals/A/a.mp4");
    setModified("Movies/a.mp4", "2020-05-01T10:00:00Z");
    setModified("Photos Library.photoslibrary/originals/A/a.mp4", "2023-05-01T10:00:00Z");

    ScanSession session;
    session.scanInsideMediaBundles = true;
    session.keeperPolicy = KeeperPolicy::keepNewest();
    const ScanResult result = scan(session);
    ASSERT_EQ(result.groups.size(), 1u);
    const fs::path library = at("Photos Library.photoslibrary/originals/A/a.mp4");
    EXPECT_EQ(keeperPath(result, result.groups[0]), library.string());

    const SmartSelectionReport report =
        CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::keepNewest(), {}, {false, false});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{});
    EXPECT_EQ(report.bundleFileCount, 1);

    const SmartSelectionReport chosen = CleanupPlanner::smartSelectionReport(
        result.groups, {}, KeeperPolicy::keepNewest(), {idOf(result, library)}, {false, false});
    EXPECT_EQ(pathsOf(result, chosen.selectedAssetIDs), std::set<std::string>{at("Movies/a.mp4").string()});
}

// A protected folder protects its files at every depth, alike in the scan's keeper, Smart Select,
// the rows and the plan.
TEST_F(SmartSelectOverAScan, AProtectedFolderProtectsEveryDepth) {
    makeClip("Masters/2019/clip.mp4", "testsrc2", "320x240");
    copy("Masters/2019/clip.mp4", "Other/a/b/clip.mp4");
    const std::set<std::string> protectedFolders = {at("Masters").string()};

    ScanSession session;
    session.protectedFolderPaths = protectedFolders;
    const ScanResult result = scan(session);
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(keeperPath(result, result.groups[0]), at("Masters/2019/clip.mp4").string());

    const SmartSelectionReport report =
        CleanupPlanner::smartSelectionReport(result.groups, protectedFolders, KeeperPolicy::smart(), {}, {});
    const std::set<std::string> outside = {at("Other/a/b/clip.mp4").string()};
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), outside);

    const CleanupPlan plan = CleanupPlanner::cleanupPlan(result.groups, report.selectedAssetIDs, {}, protectedFolders);
    EXPECT_EQ(pathsOf(result, plan.affectedAssetIDs), outside);
    EXPECT_EQ(plan.protectedSkippedCount, 0);

    for (const VideoResultRow& row : CleanupPlanner::rows(result.groups, report.selectedAssetIDs, protectedFolders)) {
        EXPECT_EQ(row.isProtected, row.asset.url.path() == at("Masters/2019/clip.mp4").string()) << row.asset.url.path();
    }
}

// Scans the library with an older `original` and a newer `copy` in it, for all visual matches:
// one group of the two, in which only `copy` carries damaged samples, `original` is kept, the
// group names `copy` as damaged, and Smart Select proposes `copy` alone.
void expectTheSoundOriginalKept(SmartSelectOverAScan& test, const std::string& original, const std::string& copy) {
    test.dateOlderAndNewer(original, copy);
    const ScanResult result = test.scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    const VideoAsset* damaged = test.assetAt(group, test.at(copy));
    const VideoAsset* sound = test.assetAt(group, test.at(original));
    ASSERT_NE(damaged, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(damaged->damagedSamples, 0);
    EXPECT_EQ(sound->damagedSamples, 0);
    EXPECT_EQ(test.keeperPath(result, group), test.at(original).string());
    ASSERT_EQ(group.keeperCautions().size(), 1u);
    EXPECT_TRUE(group.keeperCautions()[0].starts_with(damaged->displayName() + " looks damaged: ")) << group.keeperCautions()[0];

    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_EQ(test.pathsOf(result, report.selectedAssetIDs), std::set<std::string>{test.at(copy).string()});
}

// A copy with 200 bytes flipped in three packets of two seconds has the original's size, length
// and bit rate and is the newer file; two of its 48 sample points give no intact picture. It is the
// same video, but the scan keeps the intact original, says why, and Smart Select proposes the
// damaged copy.
TEST_F(SmartSelectOverAScan, ADamagedCopyIsNotKeptOverTheIntactOriginal) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    std::vector<std::string> options = kH264;
    options.insert(options.end(), {"-g", "25", "-crf", "18"});
    ASSERT_TRUE(test::makeClip(at("Movies/talk.mp4"), "testsrc2=size=640x480:rate=25:duration=14", options));
    ASSERT_TRUE(test::makeCopyWithFlippedBytes(at("Movies/talk.mp4"), at("Downloads/talk-copy.mp4"), 5, 7, 3, 200));
    ASSERT_EQ(fs::file_size(at("Movies/talk.mp4")), fs::file_size(at("Downloads/talk-copy.mp4")));
    expectTheSoundOriginalKept(*this, "Movies/talk.mp4", "Downloads/talk-copy.mp4");
}

// A re-encode of a zoom at a higher quality (CRF 18 against 30, so the better encoding) with half a
// second frozen in place, and newer: the same video, but the scan sees its pictures stand still
// where the original's move on, keeps the original and says why; Smart Select proposes the frozen
// copy.
TEST_F(SmartSelectOverAScan, ACopyWithAFrozenStretchIsNotKeptOverTheOriginal) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(makeZoom(at("Movies/zoom.mp4"), 14));
    ASSERT_TRUE(test::makeCopyWithFrozenStretch(at("Movies/zoom.mp4"), at("Downloads/zoom-copy.mp4"), 125, 137));
    expectTheSoundOriginalKept(*this, "Movies/zoom.mp4", "Downloads/zoom-copy.mp4");
}

// A copy a second shorter than its 51-s original, at a higher bit rate and newer: the scan keeps
// the complete original, says why, and Smart Select proposes the cut copy.
TEST_F(SmartSelectOverAScan, ATrimmedCopyIsNotKeptOverTheCompleteOriginal) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(test::makeMovingBoxClip(root_ / "source.mp4", 51));
    ASSERT_TRUE(test::runFfmpeg({"-i", (root_ / "source.mp4").string(), "-c:v", "libx264", "-crf", "40", "-pix_fmt",
                                 "yuv420p", at("Movies/walk.mp4").string()}));
    ASSERT_TRUE(test::makeCopyCutShort(at("Movies/walk.mp4"), at("Downloads/walk-cut.mp4"), 50));
    dateOlderAndNewer("Movies/walk.mp4", "Downloads/walk-cut.mp4");

    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    const VideoAsset* complete = assetAt(group, at("Movies/walk.mp4"));
    const VideoAsset* cut = assetAt(group, at("Downloads/walk-cut.mp4"));
    ASSERT_NE(complete, nullptr);
    ASSERT_NE(cut, nullptr);
    // The cut copy is the better encoding by the keeper's own measure: only its length tells.
    ASSERT_GE(cut->metadata.bitrate.value_or(0), 1.1 * complete->metadata.bitrate.value_or(0));
    EXPECT_EQ(keeperPath(result, group), at("Movies/walk.mp4").string());
    EXPECT_EQ(group.keeperCautions(), std::vector<std::string>{"walk-cut.mp4 is 00:01.00 shorter than the longest copy."});

    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{at("Downloads/walk-cut.mp4").string()});
}

// Two edits of one 60-s source that differ only over 8 s (the other edit's ending, or its middle,
// is a darker grade), each with a smaller re-encoded copy: each edit and its copy form a group of
// their own, and Smart Select selects one copy of each, never both copies of one edit, whose
// stretch exists nowhere else.
TEST_F(SmartSelectOverAScan, TwoEditsDifferingOverAStretchKeepACopyEach) {
    const struct {
        const char* stretch;
        double from;
        double to;
    } cases[] = {{"ending", 52, 60}, {"middle", 26, 34}};
    for (const auto& edit : cases) {
        SCOPED_TRACE(edit.stretch);
        emptyLibrary();
        ASSERT_TRUE(test::makeMovingBoxClip(at("Movies/edit.mp4"), 60));
        ASSERT_TRUE(test::makeEditWithOwnStretch(at("Movies/edit.mp4"), at("Movies/edit-final.mp4"), edit.from, edit.to));
        for (const std::string name : {"edit", "edit-final"}) {
            scaledCopy("Movies/" + name + ".mp4", "Downloads/" + name + ".mp4", "256:192");
        }

        const ScanResult result = scanAllVisual();
        const SmartSelectionReport report =
            CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
        const std::set<std::string> selected = pathsOf(result, report.selectedAssetIDs);
        for (const std::string name : {"edit", "edit-final"}) {
            EXPECT_FALSE(selected.contains(at("Movies/" + name + ".mp4").string()) &&
                         selected.contains(at("Downloads/" + name + ".mp4").string()))
                << "both copies of " << name << ".mp4 selected";
        }
        for (const MatchGroup& group : result.groups) {
            EXPECT_EQ(group.assets.size(), 2u);
            EXPECT_EQ(group.assets[0].url.lastPathComponent(), group.assets[1].url.lastPathComponent());
        }
        EXPECT_EQ(selected.size(), 2u);
    }
}

// A slideshow of 20 photos and the same slideshow with its 11th photo swapped for another are two
// videos: neither joins the other's group, so Smart Select selects neither.
TEST_F(SmartSelectOverAScan, ASlideshowWithOneOtherPhotoIsNotACopy) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(test::makeSlideshow(at("Movies/trip.mp4"), 20, 3, std::nullopt));
    ASSERT_TRUE(test::makeSlideshow(at("Downloads/trip.mp4"), 20, 3, 10));

    const ScanResult result = scanAllVisual();
    EXPECT_TRUE(result.groups.empty());
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_TRUE(report.selectedAssetIDs.empty());
}

// Two videos of one scene that a careful person keeps both of: a still camera with a small far
// walker passing at other times, an animation with its ball yellow in one and navy in the other, or
// lilac, as bright as the yellow, so that only its colour differs, or lilac a little darker or
// lighter, or coral (a hue near the yellow's) darker, or white and lighter, one walk through a room
// by a figure in a blue shirt and in a red one, near-still pale gradients of one colour round a
// centre and along a line, and two recordings of one editor with other text typed,
// two whiteboard lessons with other words written, two matches on one pitch under one scoreboard
// with other players, two lyric videos on one template with other lines centred over one panning
// still, and two plays of one level of tiles with small sprites, the player on another path and
// another score, the enemies on the same patrols.
// Neither joins the other's group, so Smart Select with the application's default settings proposes
// neither.
TEST_F(SmartSelectOverAScan, LookAlikesOfOneSceneKeepEveryFile) {
    const AppSettingsSnapshot defaults;
    const CleanupPlanner::SmartSelectOptions options{defaults.allowTaggedFiles, defaults.allowBundleFiles};
    const struct {
        const char* scene;
        std::function<bool(const fs::path&, int)> make;
    } cases[] = {
        {"a walker at other times", [](const fs::path& out, int video) { return test::makeStillCameraWalk(out, video); }},
        {"a ball of another colour",
         [](const fs::path& out, int video) { return test::makeBouncingBall(out, video == 0 ? test::kYellowBall : test::kNavyBall); }},
        {"a ball of another colour of the same brightness",
         [](const fs::path& out, int video) { return test::makeBouncingBall(out, video == 0 ? test::kYellowBall : test::kLilacBall); }},
        {"a ball of another colour, 15 levels darker",
         [](const fs::path& out, int video) { return test::makeBouncingBall(out, video == 0 ? test::kYellowBall : "0xEC98EC"); }},
        {"a ball of a colour near the yellow in hue, 42 levels darker",
         [](const fs::path& out, int video) { return test::makeBouncingBall(out, video == 0 ? test::kYellowBall : "0xFF7F50"); }},
        {"a white ball, 53 levels lighter",
         [](const fs::path& out, int video) { return test::makeBouncingBall(out, video == 0 ? test::kYellowBall : "0xFFFFFF"); }},
        {"a lilac ball 25 levels lighter at 640x360", [](const fs::path& out, int video) {
             return test::makeBouncingBall(out, video == 0 ? test::kYellowBall : "0xFFD0FF", 640, 360);
         }},
        {"a shirt of another colour on one walk through one room",
         [](const fs::path& out, int video) { return test::makeRoomWalk(out, video == 0 ? "0x3060D0" : "0xD02020"); }},
        {"a pale gradient round a centre and one along a line", [](const fs::path& out, int video) {
             return test::makePaleGradient(out, {.shape = video == 0 ? test::PaleGradient::Shape::radial
                                                                     : test::PaleGradient::Shape::linear,
                                                 .x0 = video == 0 ? 0.5 : 0, .y0 = video == 0 ? 0.5 : 0});
         }},
        {"other text typed into one editor, at two frame rates",
         [](const fs::path& out, int video) { return test::makeEditorRecording(out, video, video == 0 ? 25 : 30); }},
        {"other words written on one whiteboard", [](const fs::path& out, int video) { return test::makeWhiteboardLesson(out, video); }},
        {"other players on one pitch under one scoreboard",
         [](const fs::path& out, int video) { return test::makeFootballMatch(out, video); }},
        {"other lines on one lyric template", [](const fs::path& out, int video) { return test::makeTemplateLyricVideo(out, video); }},
        {"other plays of one level of tiles", [](const fs::path& out, int video) { return test::makeTiledLevelPlay(out, video); }},
    };
    if (test::subtitleFont().empty()) GTEST_SKIP() << "the font the whiteboard and the lyrics are written in is not installed";
    for (const auto& scene : cases) {
        SCOPED_TRACE(scene.scene);
        emptyLibrary();
        ASSERT_TRUE(scene.make(at("Movies/scene.mp4"), 0));
        ASSERT_TRUE(scene.make(at("Downloads/scene.mp4"), 1));

        const ScanResult result = scanAllVisual();
        const SmartSelectionReport report =
            CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, options);
        EXPECT_TRUE(report.selectedAssetIDs.empty()) << *pathsOf(result, report.selectedAssetIDs).begin();
        EXPECT_TRUE(result.groups.empty());
    }
}

// Copies whose stated lengths differ while their pictures do not (a longer sound track, black added
// at the end), and a copy whose data stops before its stated length: the copy kept is the one whose
// pictures are complete, the better encoding or the larger file among those, and only a copy that
// lacks pictures is named shorter. Of copies played at two paces, the longer one is kept.
TEST_F(SmartSelectOverAScan, CompletenessIsJudgedOnThePicturesThemselves) {
    // A slow zoom: copies whose samples lie a little apart in time still look alike.
    const auto makeSource = [&](int seconds, const std::string& zoom = "mandelbrot=size=320x240:rate=25") {
        return test::makeClip(root_ / "source.mp4", zoom, {"-t", std::to_string(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    };
    const auto encode = [&](const std::string& to, const std::string& crf, const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"-i", (root_ / "source.mp4").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-crf", crf, "-pix_fmt", "yuv420p", "-movflags", "+faststart",
                                           at(to).string()});
        return test::runFfmpeg(arguments);
    };
    // A sound track of `seconds` from a second input, mapped beside the first input's video.
    const auto withSound = [](double seconds, const std::string& bitRate = "128k") {
        return std::vector<std::string>{"-f", "lavfi", "-i", "sine=frequency=330:duration=" + std::to_string(seconds),
                                        "-map", "0:v", "-map", "1:a", "-c:a", "aac", "-b:a", bitRate};
    };
    struct Case {
        std::string name;
        std::function<bool()> make;
        std::string older;
        std::string newer;
        std::string keeper;
        std::string selected;
        std::string shorter; // the copy named shorter, or ""
    };
    const std::vector<Case> cases = {
        {"a small re-encode whose sound outlasts its pictures by a third of a second",
         [&] { return makeSource(20) && encode("Movies/tree.mp4", "23", withSound(20)) && encode("Downloads/tree.mp4", "36", withSound(20.33)); },
         "Movies/tree.mp4", "Downloads/tree.mp4", "Movies/tree.mp4", "Downloads/tree.mp4", ""},
        {"a CRF-45 re-encode whose sound outlasts its pictures by a third of a second",
         [&] { return makeSource(20) && encode("Movies/tree.mp4", "23", withSound(20)) && encode("Downloads/tree.mp4", "45", withSound(20.33)); },
         "Movies/tree.mp4", "Downloads/tree.mp4", "Movies/tree.mp4", "Downloads/tree.mp4", ""},
        {"the same pictures with a music track a second longer, the smaller file",
         [&] {
             // A minute long, so that a second more stays within the lengths one video may differ by,
             // and a zoom four times slower than the source's own, so that samples a second apart (as
             // the copy read a second longer takes them) still look alike.
             return makeSource(60, "mandelbrot=size=320x240:rate=25:end_pts=1600") && encode("Movies/song.mp4", "23", withSound(60, "192k")) &&
                    test::runFfmpeg({"-i", at("Movies/song.mp4").string(), "-f", "lavfi", "-i", "sine=frequency=440:duration=61",
                                     "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "32k",
                                     at("Downloads/song.mp4").string()});
         },
         "Downloads/song.mp4", "Movies/song.mp4", "Movies/song.mp4", "Downloads/song.mp4", ""},
        {"a smaller re-encode with 0.2 s of black added at its end",
         [&] {
             return makeSource(20) && encode("Movies/walk.mp4", "23", {}) &&
                    encode("Downloads/walk.mp4", "32", {"-vf", "tpad=stop_duration=0.2:color=black"});
         },
         "Movies/walk.mp4", "Downloads/walk.mp4", "Movies/walk.mp4", "Downloads/walk.mp4", ""},
        // The longer copy is kept whatever the pace, and the shorter one named so; a cut is kept
        // by no copy, whichever is the better encoding.
        {"a copy played 2 % slower, the worse encoding",
         [&] { return makeSource(20) && encode("Movies/zoom.mp4", "23", {}) && encode("Downloads/zoom.mp4", "32", {"-vf", "setpts=PTS*1.02", "-r", "25"}); },
         "Movies/zoom.mp4", "Downloads/zoom.mp4", "Downloads/zoom.mp4", "Movies/zoom.mp4", "zoom.mp4"},
        {"a copy played 1.5 % faster, the worse encoding",
         [&] { return makeSource(20) && encode("Movies/zoom.mp4", "23", {}) && encode("Downloads/zoom.mp4", "32", {"-vf", "setpts=PTS/1.015", "-r", "25"}); },
         "Movies/zoom.mp4", "Downloads/zoom.mp4", "Movies/zoom.mp4", "Downloads/zoom.mp4", "zoom.mp4"},
        {"a copy with 1.5 % cut from its end, the better encoding",
         [&] { return makeSource(20) && encode("Movies/zoom.mp4", "32", {}) && encode("Downloads/zoom-cut.mp4", "23", {"-t", "19.7"}); },
         "Movies/zoom.mp4", "Downloads/zoom-cut.mp4", "Movies/zoom.mp4", "Downloads/zoom-cut.mp4", "zoom-cut.mp4"},
        {"a copy with 0.75 % cut from each end, the better encoding",
         [&] { return makeSource(20) && encode("Movies/zoom.mp4", "32", {}) && encode("Downloads/zoom-cut.mp4", "23", {"-ss", "0.15", "-t", "19.7"}); },
         "Movies/zoom.mp4", "Downloads/zoom-cut.mp4", "Movies/zoom.mp4", "Downloads/zoom-cut.mp4", "zoom-cut.mp4"},
        {"a download stopped at 97 % of its bytes, the better encoding",
         [&] {
             if (!makeSource(20) || !encode("Movies/talk.mp4", "40", {}) || !encode("Downloads/talk-part.mp4", "18", {}))
                 return false;
             fs::resize_file(at("Downloads/talk-part.mp4"), fs::file_size(at("Downloads/talk-part.mp4")) * 97 / 100);
             return true;
         },
         "Movies/talk.mp4", "Downloads/talk-part.mp4", "Movies/talk.mp4", "Downloads/talk-part.mp4", "talk-part.mp4"},
        // A Matroska file cut short has no index left: only decoding its last stretch tells where it ends.
        {"a Matroska download stopped at 97 % of its bytes beside a smaller complete copy",
         [&] { return makeTalkAndCutRemux(0.97); },
         "Movies/talk.mp4", "Downloads/talk.mkv", "Movies/talk.mp4", "Downloads/talk.mkv", "talk.mkv"},
        {"a Matroska download stopped at 99.5 % of its bytes beside a smaller complete copy",
         [&] { return makeTalkAndCutRemux(0.995); },
         "Movies/talk.mp4", "Downloads/talk.mkv", "Movies/talk.mp4", "Downloads/talk.mkv", "talk.mkv"},
        {"a CRF-45 re-encode whose last picture is held for a third of a second",
         [&] {
             return makeSource(20) && encode("Movies/tree.mp4", "23", {}) &&
                    encode("Downloads/tree.mp4", "45", {"-vf", "tpad=stop_mode=clone:stop_duration=0.33"});
         },
         "Movies/tree.mp4", "Downloads/tree.mp4", "Movies/tree.mp4", "Downloads/tree.mp4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyLibrary();
        ASSERT_TRUE(c.make());
        dateOlderAndNewer(c.older, c.newer);

        const ScanResult result = scanAllVisual();
        ASSERT_EQ(result.groups.size(), 1u);
        const MatchGroup& group = result.groups[0];
        EXPECT_EQ(keeperPath(result, group), at(c.keeper).string());
        const std::vector<std::string> cautions = group.keeperCautions();
        if (c.shorter.empty()) {
            EXPECT_EQ(cautions, std::vector<std::string>{});
        } else {
            EXPECT_EQ(cautions.size(), 1u);
            EXPECT_TRUE(cautions.size() == 1 && cautions[0].starts_with(c.shorter + " is ") &&
                        cautions[0].find(" shorter than the longest copy") != std::string::npos)
                << ::testing::PrintToString(cautions);
        }
        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
        EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{at(c.selected).string()});
    }
}

// A library scanned before lengths were read from the decoded pictures holds, for a Matroska download
// stopped at 97 % of its bytes, the whole length its header states. The next scan decodes the ends of
// the files whose stored fingerprints never looked for them, and no sample again: the complete copy is
// kept and the cut one selected. The scan after decodes nothing.
TEST_F(SmartSelectOverAScan, LengthsStoredFromTheIndexAreDecodedOnceAtTheNextScan) {
    ASSERT_TRUE(makeTalkAndCutRemux(0.97));
    dateOlderAndNewer("Movies/talk.mp4", "Downloads/talk.mkv");
    ASSERT_EQ(scanAllVisual().groups.size(), 1u);
    {
        // The rows as that scan left them: the lengths stated by the files, never decoded.
        FingerprintStore store(root_ / "fingerprints.sqlite");
        for (const char* name : {"Movies/talk.mp4", "Downloads/talk.mkv"}) {
            auto asset = store.cachedAsset(FileURL::fromPath(at(name)));
            ASSERT_TRUE(asset && asset->hasFastFingerprint() && asset->hasVerificationFingerprint()) << name;
            for (VisualFingerprint* f : {&asset->fastFingerprint, &*asset->verificationFingerprint}) {
                f->pictureLength = asset->metadata.duration;
                f->contentLength = asset->metadata.duration;
                f->lengthsDecoded = false;
                f->lengthsLookedFor = false;
            }
            store.save(*asset, std::nullopt);
        }
    }

    auto extractor = std::make_shared<VisualFingerprintExtractor>();
    const ScanResult result = scanAllVisual(extractor);
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(keeperPath(result, result.groups[0]), at("Movies/talk.mp4").string());
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{at("Downloads/talk.mkv").string()});
    const auto upgrade = extractor->decodeTotals();
    EXPECT_GT(upgrade.framesDecoded, 0) << "the ends are decoded";
    EXPECT_EQ(upgrade.picturesHashed, 0) << "every sample is reused";
    {
        FingerprintStore store(root_ / "fingerprints.sqlite");
        const auto cut = store.cachedAsset(FileURL::fromPath(at("Downloads/talk.mkv")));
        ASSERT_TRUE(cut && cut->verificationFingerprint);
        for (const VisualFingerprint* f : {&cut->fastFingerprint, &*cut->verificationFingerprint}) {
            EXPECT_TRUE(f->lengthsDecoded);
            EXPECT_LT(f->pictureLength.value_or(0), cut->metadata.duration - 1);
        }
    }

    auto again = std::make_shared<VisualFingerprintExtractor>();
    const ScanResult rescan = scanAllVisual(again);
    ASSERT_EQ(rescan.groups.size(), 1u);
    EXPECT_EQ(keeperPath(rescan, rescan.groups[0]), at("Movies/talk.mp4").string());
    EXPECT_EQ(again->decodeTotals().framesDecoded, 0);
}

// A copy is selected only where the kept copy holds all it holds: a stretch cut from the middle of
// a slow pan or a zoom (the cut copy the better encoding and newer), a muted export of a clip with
// sound (newer, the video stream itself). The complete copy, the copy with sound, is kept and the
// other named and selected; where neither copy holds all the other does (a copy trimmed at its end
// alone has sound, or two copies of one length cut at opposite ends of a slow zoom, whose samples
// still look alike), the group waits for review and nothing is selected. A track of digital silence
// or of dither is no sound: between a copy without audio and one with such a track the better
// encoding is kept, either way, and a re-encode with a silent track trimmed at its end is named
// shorter and selected. A remux with a second language or with subtitles holds a track a plain
// copy lacks: it is kept over a newer, better encoded plain copy, and where one copy alone has the
// second language and the other alone the subtitles, the group waits for review.
TEST_F(SmartSelectOverAScan, TheKeptCopyHoldsAllEverySelectedCopyHolds) {
    const auto source = [&](const std::string& name) { return (root_ / name).string(); };
    // A 12-s film with sound (CRF 30), and its copies: a remux into Matroska with a second language,
    // with subtitles, or with both, and a plain re-encode at CRF 18.
    const auto makeFilm = [&] {
        return test::makeClip(root_ / "film-video.mp4", "mandelbrot=size=320x240:rate=25",
                              {"-t", "12", "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"}) &&
               test::runFfmpeg({"-i", source("film-video.mp4"), "-f", "lavfi", "-i", "sine=frequency=330:duration=12", "-map",
                                "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", source("film.mp4")});
    };
    const auto remux = [&](const std::string& output, bool secondLanguage, bool subtitles) {
        return test::makeRemuxWithTracks(root_ / "film.mp4", at(output), secondLanguage, subtitles);
    };
    const auto plainCopy = [&](const std::string& output) {
        return test::runFfmpeg({"-i", source("film.mp4"), "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                at(output).string()});
    };
    struct Case {
        std::string name;
        std::function<bool()> make;
        std::string older;
        std::string newer;
        std::string keeper;        // "" where the group needs review
        std::set<std::string> selected;
        std::vector<std::string> cautions; // how each caution starts, in any order
    };
    const std::vector<Case> cases = {
        {"0.5 s cut from the middle of a slow 60-s pan at 30 fps, the better encoding",
         [&] {
             return test::makeSlowPan(root_ / "pan.mp4", 60, 30, 23) &&
                    test::runFfmpeg({"-i", source("pan.mp4"), "-c:v", "libx264", "-crf", "34", "-pix_fmt", "yuv420p",
                                     at("Movies/lib-a-pan30.mp4").string()}) &&
                    test::makeCopyWithMiddleCut(root_ / "pan.mp4", at("Downloads/new-b-pan30-midcut05.mp4"), 60, 0.5, 20);
         },
         "Movies/lib-a-pan30.mp4", "Downloads/new-b-pan30-midcut05.mp4", "Movies/lib-a-pan30.mp4",
         {"Downloads/new-b-pan30-midcut05.mp4"}, {"new-b-pan30-midcut05.mp4 is "}},
        {"0.2 s cut from the middle of a 20-s zoom, the better encoding",
         [&] {
             return makeZoom(root_ / "zoom.mp4", 20) &&
                    test::runFfmpeg({"-i", source("zoom.mp4"), "-c:v", "libx264", "-crf", "36", "-pix_fmt", "yuv420p",
                                     at("Movies/zoom.mp4").string()}) &&
                    test::makeCopyWithMiddleCut(root_ / "zoom.mp4", at("Downloads/zoom-midcut.mp4"), 20, 0.2, 20);
         },
         "Movies/zoom.mp4", "Downloads/zoom-midcut.mp4", "Movies/zoom.mp4", {"Downloads/zoom-midcut.mp4"}, {"zoom-midcut.mp4 is "}},
        {"a muted copy of a clip with sound, dated later",
         [&] {
             return test::makeClipWithSound(at("Movies/party.mp4"), "mandelbrot=size=320x240:rate=25", 12) &&
                    test::makeMutedCopy(at("Movies/party.mp4"), at("Downloads/party-muted.mp4"));
         },
         "Movies/party.mp4", "Downloads/party-muted.mp4", "Movies/party.mp4", {"Downloads/party-muted.mp4"},
         {"party-muted.mp4 has no sound"}},
        {"a copy 0.3 s shorter that alone has sound",
         [&] {
             // A zoom four times slower than the source's own, so that the trimmed copy's samples
             // still look alike.
             return test::makeClip(at("Movies/talk.mp4"), "mandelbrot=size=320x240:rate=25:end_pts=1600",
                                   {"-t", "20", "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"}) &&
                    test::runFfmpeg({"-i", at("Movies/talk.mp4").string(), "-f", "lavfi", "-i", "sine=frequency=330:duration=19.7",
                                     "-map", "0:v", "-map", "1:a", "-t", "19.7", "-c:v", "libx264", "-crf", "30", "-pix_fmt",
                                     "yuv420p", "-c:a", "aac", at("Downloads/talk-sound.mp4").string()});
         },
         "Movies/talk.mp4", "Downloads/talk-sound.mp4", "", {}, {"talk-sound.mp4 is ", "talk.mp4 has no sound"}},
        {"an original without audio and its smaller re-encode with a track of digital silence",
         [&] {
             return makeZoom(root_ / "walk.mp4", 12) &&
                    test::runFfmpeg({"-i", source("walk.mp4"), "-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p",
                                     at("Movies/lib-orig-nosound.mp4").string()}) &&
                    test::makeReencodeWithTrack(root_ / "walk.mp4", at("Downloads/new-copy-silenttrack.mp4"), 32, 12, "anullsrc");
         },
         "Movies/lib-orig-nosound.mp4", "Downloads/new-copy-silenttrack.mp4", "Movies/lib-orig-nosound.mp4",
         {"Downloads/new-copy-silenttrack.mp4"}, {}},
        {"an original with a track of dither and its smaller re-encode without audio",
         [&] {
             return makeZoom(root_ / "walk.mp4", 12) &&
                    test::makeReencodeWithTrack(root_ / "walk.mp4", at("Movies/orig-dithertrack.mp4"), 20, 12,
                                                "anoisesrc=amplitude=0.0001:seed=3") &&
                    test::runFfmpeg({"-i", source("walk.mp4"), "-c:v", "libx264", "-crf", "32", "-pix_fmt", "yuv420p",
                                     at("Downloads/copy-nosound.mp4").string()});
         },
         "Movies/orig-dithertrack.mp4", "Downloads/copy-nosound.mp4", "Movies/orig-dithertrack.mp4",
         {"Downloads/copy-nosound.mp4"}, {}},
        {"an original without audio and its re-encode 0.3 s shorter with a track of digital silence",
         [&] {
             // A zoom four times slower than the source's own, so that the trimmed copy's samples
             // still look alike.
             return test::makeClip(at("Movies/walk.mp4"), "mandelbrot=size=320x240:rate=25:end_pts=1600",
                                   {"-t", "20", "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"}) &&
                    test::makeReencodeWithTrack(at("Movies/walk.mp4"), at("Downloads/walk-silenttrack.mp4"), 30, 19.7, "anullsrc");
         },
         "Movies/walk.mp4", "Downloads/walk-silenttrack.mp4", "Movies/walk.mp4", {"Downloads/walk-silenttrack.mp4"},
         {"walk-silenttrack.mp4 is "}},
        {"two re-encodes of a slow zoom, one cut 0.6 s at its start and one at its end: one length, neither holds all",
         [&] { return test::makeCopiesCutAtOppositeEnds(at("Movies/slow-cutstart.mp4"), at("Downloads/slow-cutend.mp4"), 12, 0.6); },
         "Movies/slow-cutstart.mp4", "Downloads/slow-cutend.mp4", "", {},
         {"slow-cutend.mp4 and slow-cutstart.mp4 each lack pictures at one end"}},
        {"a remux with a second language and a newer plain copy, the better encoding",
         [&] { return makeFilm() && remux("Movies/film-dubbed.mkv", true, false) && plainCopy("Downloads/film.mp4"); },
         "Movies/film-dubbed.mkv", "Downloads/film.mp4", "Movies/film-dubbed.mkv", {"Downloads/film.mp4"},
         {"film-dubbed.mkv has 2 sound tracks"}},
        {"a remux with subtitles and a newer plain copy, the better encoding",
         [&] { return makeFilm() && remux("Movies/film-subtitled.mkv", false, true) && plainCopy("Downloads/film.mp4"); },
         "Movies/film-subtitled.mkv", "Downloads/film.mp4", "Movies/film-subtitled.mkv", {"Downloads/film.mp4"},
         {"film-subtitled.mkv has 1 subtitle track"}},
        {"one remux with a second language, the other with subtitles",
         [&] { return makeFilm() && remux("Movies/film-dubbed.mkv", true, false) && remux("Downloads/film-subtitled.mkv", false, true); },
         "Movies/film-dubbed.mkv", "Downloads/film-subtitled.mkv", "", {},
         {"film-dubbed.mkv has 2 sound tracks", "film-subtitled.mkv has 1 subtitle track"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyLibrary();
        ASSERT_TRUE(c.make());
        dateOlderAndNewer(c.older, c.newer);

        const ScanResult result = scanAllVisual();
        ASSERT_EQ(result.groups.size(), 1u);
        const MatchGroup& group = result.groups[0];
        ASSERT_EQ(group.assets.size(), 2u);
        for (const MatchDecision& d : group.decisions) {
            std::cout << "  " << c.name << ": " << title(d.kind) << " " << d.visualScore << "/" << d.temporalConsistency
                      << (d.paceChanged ? " paceChanged" : "") << (d.endsApart ? " endsApart" : "") << "\n";
        }
        const std::vector<std::string> cautions = group.keeperCautions();
        for (const std::string& caution : cautions) std::cout << "  " << c.name << ": " << caution << "\n";
        EXPECT_EQ(cautions.size(), c.cautions.size());
        for (const std::string& start : c.cautions) {
            EXPECT_EQ(std::count_if(cautions.begin(), cautions.end(), [&](const std::string& line) { return line.starts_with(start); }), 1)
                << start;
        }
        EXPECT_EQ(group.needsReview(), c.keeper.empty());
        if (!c.keeper.empty()) {
            EXPECT_EQ(keeperPath(result, group), at(c.keeper).string());
        }

        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
        std::set<std::string> selected;
        for (const std::string& path : c.selected) selected.insert(at(path).string());
        EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), selected);
        EXPECT_EQ(report.reviewGroupCount, c.keeper.empty() ? 1 : 0);
    }
}

// A video, its smaller re-encode, and another walk past the same still camera (newer, and the
// better encoding): the other walk is never kept over the video's copies nor selected, and one copy
// of the video stays, under the application's default settings.
TEST_F(SmartSelectOverAScan, ALookAlikeOfAVideoAndItsCopyIsNeitherKeptNorSelected) {
    const AppSettingsSnapshot defaults;
    const CleanupPlanner::SmartSelectOptions options{defaults.allowTaggedFiles, defaults.allowBundleFiles};
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(test::makeStillCameraWalk(at("Movies/walk.mp4"), 0));
    scaledCopy("Movies/walk.mp4", "Downloads/walk-small.mp4", "trunc(iw/4)*2:-2");
    ASSERT_TRUE(test::makeStillCameraWalk(at("Downloads/other-walk.mp4"), 1));
    setModified("Movies/walk.mp4", "2020-05-01T10:00:00Z");
    setModified("Downloads/walk-small.mp4", "2021-05-01T10:00:00Z");
    setModified("Downloads/other-walk.mp4", "2024-05-01T10:00:00Z");

    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    EXPECT_NE(keeperPath(result, group), at("Downloads/other-walk.mp4").string());
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, options);
    const std::set<std::string> selected = pathsOf(result, report.selectedAssetIDs);
    EXPECT_FALSE(selected.contains(at("Downloads/other-walk.mp4").string()));
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_FALSE(selected.contains(keeperPath(result, group)));
}

// A copy whose last 0.7 s have bytes flipped over its last sample point: every scan of the same
// folder names the same copy damaged, keeps the intact original and proposes the same copy.
TEST_F(SmartSelectOverAScan, ADamagedEndGetsTheSameVerdictAtEveryScan) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    std::vector<std::string> options = kH264;
    options.insert(options.end(), {"-g", "25", "-crf", "18"});
    ASSERT_TRUE(test::makeClip(at("Movies/talk.mp4"), "testsrc2=size=320x240:rate=25:duration=14", options));
    ASSERT_TRUE(test::makeCopyWithFlippedBytes(at("Movies/talk.mp4"), at("Downloads/talk-copy.mp4"), 13.3, 14.0, 17, 100000));
    dateOlderAndNewer("Movies/talk.mp4", "Downloads/talk-copy.mp4");
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("scan " + std::to_string(run));
        fs::remove(root_ / "fingerprints.sqlite");
        const ScanResult result = scanAllVisual();
        ASSERT_EQ(result.groups.size(), 1u);
        const MatchGroup& group = result.groups[0];
        EXPECT_EQ(keeperPath(result, group), at("Movies/talk.mp4").string());
        ASSERT_EQ(group.keeperCautions().size(), 1u);
        EXPECT_TRUE(group.keeperCautions()[0].starts_with("talk-copy.mp4 looks damaged: ")) << group.keeperCautions()[0];
        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
        EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{at("Downloads/talk-copy.mp4").string()});
    }
}

// A zoom that holds one picture for ten seconds, and a newer re-encode at a lower quality with a
// half-transparent logo that moves across the picture all along: over the still stretch only the
// logo moves in the copy, which shows neither copy frozen or broken. Nothing is captioned damaged,
// the better original is kept and Smart Select proposes the copy.
TEST_F(SmartSelectOverAScan, ALogoMovingOverAStillStretchLeavesBothCopiesSound) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(makeZoom(root_ / "zoom.mp4", 24));
    ASSERT_TRUE(test::makeCopyWithFrozenStretch(root_ / "zoom.mp4", at("Movies/zoom.mp4"), 150, 400));
    ASSERT_TRUE(test::makeCopyWithMovingLogo(at("Movies/zoom.mp4"), at("Downloads/zoom-logo.mp4")));
    dateOlderAndNewer("Movies/zoom.mp4", "Downloads/zoom-logo.mp4");

    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    ASSERT_EQ(group.assets.size(), 2u);
    for (const VideoAsset& asset : group.assets) EXPECT_EQ(asset.damagedSamples, 0) << asset.url.path();
    EXPECT_EQ(group.keeperCautions(), std::vector<std::string>{});
    EXPECT_EQ(keeperPath(result, group), at("Movies/zoom.mp4").string());

    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{at("Downloads/zoom-logo.mp4").string()});
}

// Two copies of one zoom, the newer one a better encoding whose lower picture is garbled for a
// second without a decode error: nothing tells which of the two is sound, so the group of the two
// blames neither, waits for review, and Smart Select proposes neither.
TEST_F(SmartSelectOverAScan, TwoCopiesUnlikeOverAStretchNeedReview) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(makeZoom(at("Movies/zoom.mp4"), 30));
    ASSERT_TRUE(test::makeCopyWithGarbledStretch(at("Movies/zoom.mp4"), at("Downloads/zoom.mp4"), 530, 550));
    dateOlderAndNewer("Movies/zoom.mp4", "Downloads/zoom.mp4");

    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    ASSERT_EQ(group.assets.size(), 2u);
    EXPECT_EQ(group.keeperCautions(), std::vector<std::string>{});
    EXPECT_TRUE(group.needsReview());

    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_TRUE(report.selectedAssetIDs.empty()) << *pathsOf(result, report.selectedAssetIDs).begin();
    EXPECT_EQ(report.reviewGroupCount, 1);
}

// A clip with sound and two re-encodes of it with black bars added around the same picture (a
// letterboxed and a pillarboxed one, larger frames at a higher bit rate, newer): the bars count for
// nothing, so under Smart Select and "keep highest resolution" alike one of the untouched
// original's two byte copies is kept, and both re-encodes and the other byte copy are proposed.
TEST_F(SmartSelectOverAScan, BarsAddedToACopyDoNotOutrankTheOriginal) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    ASSERT_TRUE(test::makeClipWithSound(at("Movies/clip.mp4"), "testsrc2=size=480x360:rate=25", 6));
    copy("Movies/clip.mp4", "Downloads/clip.mp4");
    const auto barred = [&](const std::string& name, const std::string& pad) {
        ASSERT_TRUE(test::runFfmpeg({"-i", at("Movies/clip.mp4").string(), "-vf", pad + ":color=black", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", "-b:v", "3M", "-c:a", "copy", at(name).string()}))
            << name;
    };
    barred("Downloads/clip-letterboxed.mp4", "pad=480:480:0:60");
    barred("Downloads/clip-pillarboxed.mp4", "pad=640:360:80:0");
    setModified("Movies/clip.mp4", "2020-05-01T10:00:00Z");
    setModified("Downloads/clip.mp4", "2021-05-01T10:00:00Z");
    setModified("Downloads/clip-letterboxed.mp4", "2024-05-01T10:00:00Z");
    setModified("Downloads/clip-pillarboxed.mp4", "2024-05-01T10:00:00Z");

    const std::set<std::string> originals = {at("Movies/clip.mp4").string(), at("Downloads/clip.mp4").string()};
    for (const KeeperPolicy& policy : {KeeperPolicy::smart(), KeeperPolicy::keepHighestResolution()}) {
        SCOPED_TRACE(static_cast<int>(policy.kind()));
        ScanSession session;
        session.keeperPolicy = policy;
        const ScanResult result = scan(session);
        ASSERT_EQ(result.groups.size(), 1u);
        const MatchGroup& group = result.groups[0];
        ASSERT_EQ(group.assets.size(), 4u);
        // Each re-encode's picture measured within a pixel or two of the 480 × 360 it shows (the
        // original's byte copies are read once, and may carry no measure of their own).
        for (const char* name : {"Downloads/clip-letterboxed.mp4", "Downloads/clip-pillarboxed.mp4"}) {
            const VideoAsset* barredCopy = assetAt(group, at(name));
            ASSERT_NE(barredCopy, nullptr) << name;
            ASSERT_TRUE(barredCopy->measuredPicture().has_value()) << name;
            EXPECT_NEAR(static_cast<double>(barredCopy->picturePixels()), 480.0 * 360.0, 480.0 * 360.0 * 0.03) << name;
        }
        const std::string keeper = keeperPath(result, group);
        EXPECT_TRUE(originals.contains(keeper)) << keeper;
        EXPECT_FALSE(group.needsReview());

        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, policy, {}, {});
        std::set<std::string> others = {at("Downloads/clip-letterboxed.mp4").string(), at("Downloads/clip-pillarboxed.mp4").string()};
        for (const std::string& original : originals) {
            if (original != keeper) others.insert(original);
        }
        EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), others);
    }
}

// A copy enlarged from another holds no more picture than that one: the source stays, whatever
// its enlargements' frame sizes and bit rates, and so does a DVD's frame of wide pixels beside its
// copy stretched to as many square ones, and a video beside its copies made at higher frame rates
// by repeating its pictures. A copy made smaller than its source holds less, and the source stays
// too.
TEST_F(SmartSelectOverAScan, AnEnlargedCopyDoesNotOutrankItsSource) {
    struct Case {
        const char* name;
        std::string source; // lavfi
        // Each copy's name, its scale filter and its bit rate.
        std::vector<std::array<std::string, 3>> copies;
        // The keeper order "Highest resolution" counts the stretched copy's pixels at the scale its
        // detail is measured to, a step of the measure above the source's.
        bool byHighestResolutionToo = true;
    };
    const std::vector<Case> cases = {
        {"a sharp pattern and its enlargements", "testsrc2=size=640x360:rate=25",
         {{"Downloads/clip-150.mp4", "scale=960:540", "4M"}, {"Downloads/clip-200.mp4", "scale=1280:720", "6M"}}},
        {"a detailed 1080p picture and its 720p copy", "mandelbrot=size=1920x1080:rate=25",
         {{"Downloads/clip-720.mp4", "scale=1280:720", "4M"}}},
        {"a frame of wide pixels and its copy of square ones", "testsrc2=size=1024x576:rate=25,scale=720:576,setsar=64/45",
         {{"Downloads/clip-square.mp4", "scale=1024:576,setsar=1", "4M"}},
         false},
        // Of copies that show as many pictures a second, the encoding decides: the copies' bit rates
        // lie below the source's.
        {"24 pictures a second and their copies repeating them at 30 and 60 frames", "testsrc2=size=640x360:rate=24",
         {{"Downloads/clip-30fps.mp4", "fps=30", "250k"}, {"Downloads/clip-60fps.mp4", "fps=60", "250k"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyLibrary();
        fs::create_directories(at("Movies"));
        std::vector<std::string> options = {"-t", "6"};
        options.insert(options.end(), kH264.begin(), kH264.end());
        ASSERT_TRUE(test::makeClip(at("Movies/clip.mp4"), c.source, options));
        std::set<std::string> copies;
        for (const auto& [name, scale, rate] : c.copies) {
            ASSERT_TRUE(test::runFfmpeg({"-i", at("Movies/clip.mp4").string(), "-vf", scale, "-c:v", "libx264", "-pix_fmt",
                                         "yuv420p", "-b:v", rate, at(name).string()}))
                << name;
            // The copies are the newer files: a date never decides for the source.
            setModified(name, "2024-05-01T10:00:00Z");
            copies.insert(at(name).string());
        }
        setModified("Movies/clip.mp4", "2020-05-01T10:00:00Z");

        for (const KeeperPolicy& policy : {KeeperPolicy::smart(), KeeperPolicy::keepHighestResolution()}) {
            if (policy.kind() != KeeperPolicy::smart().kind() && !c.byHighestResolutionToo) continue;
            SCOPED_TRACE(static_cast<int>(policy.kind()));
            ScanSession session;
            session.resultPrecision = ResultPrecision::allVisual;
            session.keeperPolicy = policy;
            const ScanResult result = scan(session);
            ASSERT_EQ(result.groups.size(), 1u);
            const MatchGroup& group = result.groups[0];
            ASSERT_EQ(group.assets.size(), copies.size() + 1);
            EXPECT_EQ(keeperPath(result, group), at("Movies/clip.mp4").string());
            const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, policy, {}, {});
            EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), copies);
        }
    }
}

// Re-encodes of `original` (ffmpeg output options each), made side by side at Downloads/<name>,
// dated after it. Each encoder runs on one thread: the bit rate control of a threaded encoder hands
// out a starved copy's bits by which frame finished first, so the bytes would vary with the load.
struct Reencode {
    std::string name;
    std::vector<std::string> options;
};

void makeReencodes(SmartSelectOverAScan& test, const std::string& original, const std::vector<Reencode>& copies) {
    std::vector<std::future<bool>> made;
    for (const Reencode& copy : copies) {
        made.push_back(std::async(std::launch::async, [&test, &original, &copy] {
            std::vector<std::string> arguments = {"-i", test.at(original).string(), "-threads", "1"};
            arguments.insert(arguments.end(), copy.options.begin(), copy.options.end());
            arguments.push_back(test.at("Downloads/" + copy.name).string());
            return test::runFfmpeg(arguments);
        }));
    }
    for (std::size_t i = 0; i < copies.size(); ++i) ASSERT_TRUE(made[i].get()) << copies[i].name;
    test.setModified(original, "2020-05-01T10:00:00Z");
    for (const Reencode& copy : copies) test.setModified("Downloads/" + copy.name, "2024-05-01T10:00:00Z");
}

// Starved copies of a grainy zoom (15 to 100 kb/s in H.264, HEVC, VP9 and MPEG-4), each newer.
std::vector<Reencode> starvedZoomCopies() {
    const std::string x265 = "pools=none:frame-threads=1:log-level=error";
    return {
        {"zoom-thumb.mp4", {"-vf", "scale=320:180", "-c:v", "libx264", "-b:v", "15k", "-pix_fmt", "yuv420p"}},
        {"zoom-60k.mp4", {"-vf", "scale=320:180", "-c:v", "libx264", "-b:v", "60k", "-pix_fmt", "yuv420p"}},
        {"zoom-hevc.mp4", {"-vf", "scale=480:270", "-c:v", "libx265", "-b:v", "15k", "-x265-params", x265, "-pix_fmt", "yuv420p"}},
        {"zoom-hevc-25k.mp4", {"-vf", "scale=480:270", "-c:v", "libx265", "-b:v", "25k", "-x265-params", x265, "-pix_fmt", "yuv420p"}},
        {"zoom-hevc-small.mp4", {"-vf", "scale=320:180", "-c:v", "libx265", "-b:v", "20k", "-x265-params", x265, "-pix_fmt", "yuv420p"}},
        {"zoom.webm", {"-vf", "scale=320:180", "-c:v", "libvpx-vp9", "-b:v", "15k"}},
        {"zoom.avi", {"-vf", "scale=480:270", "-c:v", "mpeg4", "-b:v", "100k"}},
    };
}

// Scans a 6-s grainy zoom held 1.5 s as `held` pads it (a tpad filter) beside `copies` of it, and
// expects the original kept with no copy named shorter.
void expectStarvedCopiesLackNothing(SmartSelectOverAScan& test, const std::string& held, const std::vector<Reencode>& copies) {
    fs::create_directories(test.at("Movies"));
    fs::create_directories(test.at("Downloads"));
    ASSERT_TRUE(test::makeClip(test.at("Movies/zoom.mp4"),
                               "mandelbrot=size=640x360:rate=30:end_pts=300,trim=duration=6," + held +
                                   ",noise=alls=25:allf=t",
                               {"-t", "7.5", "-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p"}));
    makeReencodes(test, "Movies/zoom.mp4", copies);

    const ScanResult result = test.scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    // Each starved copy that the scan grouped (the thumbnail's pictures may be too poor to compare).
    ASSERT_GE(group.assets.size(), copies.size());
    ASSERT_NE(SmartSelectOverAScan::assetAt(group, test.at("Movies/zoom.mp4")), nullptr);
    EXPECT_EQ(SmartSelectOverAScan::keeperPath(result, group), test.at("Movies/zoom.mp4").string());
    EXPECT_EQ(group.keeperCautions(), std::vector<std::string>{});
    EXPECT_EQ(group.reviewReason(), MatchGroup::ReviewReason::none);
}

// A zoom that comes to rest on a grainy picture, held for its last 1.5 s, and starved copies of it:
// a starved copy lags behind the zoom where it stops and refines the held picture frame after
// frame, so that its pictures read as moving up to 1.4 s after the original's come to rest and its
// last picture lies up to a dozen levels off the original's, yet it shows nothing the original does
// not: the original is kept and no copy is named shorter.
TEST_F(SmartSelectOverAScan, StarvedCopiesOfAHeldGrainyEndLackNothing) {
    expectStarvedCopiesLackNothing(*this, "tpad=stop_mode=clone:stop_duration=1.5", starvedZoomCopies());
}

// The same zoom held for its first 1.5 s before it moves: a starved copy's noise on the held
// picture reads as moving from up to 1.5 s before the original's pictures do, yet it shows nothing
// the original does not; the 15 kb/s H.264 thumbnail's first picture lies some 30 levels off the
// original's, and its pictures drift by as much until the zoom begins.
TEST_F(SmartSelectOverAScan, StarvedCopiesOfAHeldGrainyStartLackNothing) {
    expectStarvedCopiesLackNothing(*this, "tpad=start_mode=clone:start_duration=1.5", starvedZoomCopies());
}

// A screen recording of 80 s on a grainy desktop, held 3 s before the typing starts (a held first
// picture is looked for over the first 3.2 s), and its copies: starved ones (320×180 H.264 at 15 and
// 10 kb/s, 160×90 at 15 kb/s, an H.263 3GP) whose noise on the held desktop reads as moving from a
// few frames in, settling within the looser likenesses of their first picture until the typing
// starts, and a smaller one at a better rate. None lacks anything the original shows: the original
// is kept, no copy is named shorter, and Smart Select proposes every copy. A copy that lacks the
// first 0.2 s of the typing, added to them, is named shorter.
TEST_F(SmartSelectOverAScan, StarvedCopiesOfARecordingHeldOnItsDesktopShareItsSpan) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    if (!test::makeHeldScreenRecording(at("Movies/recording.mp4"), 80, 3)) GTEST_SKIP() << "no font to type the recording's text in";
    const auto h264 = [](const std::string& scale, std::vector<std::string> rate) {
        std::vector<std::string> options = {"-vf", "scale=" + scale, "-c:v", "libx264", "-pix_fmt", "yuv420p"};
        options.insert(options.end(), rate.begin(), rate.end());
        options.insert(options.end(), {"-c:a", "aac"});
        return options;
    };
    // The first 0.2 s of the typing left out (six frames and their sound).
    const std::string cut = "recording-cut-start.mp4";
    const std::string typingStart = "not(between(t,2.99,3.19))";
    std::vector<std::string> cutOptions = h264("320:180", {"-crf", "23"});
    cutOptions[1] = "select='" + typingStart + "',setpts=N/30/TB,scale=320:180";
    cutOptions.insert(cutOptions.end(), {"-af", "aselect='" + typingStart + "',asetpts=N/SR/TB"});
    makeReencodes(*this, "Movies/recording.mp4",
                  {
                      {"recording-thumb.mp4", h264("320:180", {"-b:v", "15k"})},
                      {"recording-10k.mp4", h264("320:180", {"-b:v", "10k"})},
                      {"recording-tiny.mp4", h264("160:90", {"-b:v", "15k"})},
                      {"recording.3gp", {"-vf", "scale=176:144", "-c:v", "h263", "-b:v", "20k", "-c:a", "aac", "-ar", "8000", "-ac", "1"}},
                      {"recording-half.mp4", h264("320:180", {"-crf", "26"})},
                      {cut, cutOptions},
                  });
    fs::create_directories(root_ / "cut");
    fs::rename(at("Downloads/" + cut), root_ / "cut" / cut);

    for (const bool withCut : {false, true}) {
        SCOPED_TRACE(withCut ? "with the cut copy" : "the copies alone");
        if (withCut) fs::rename(root_ / "cut" / cut, at("Downloads/" + cut));
        const ScanResult result = scanAllVisual();
        ASSERT_EQ(result.groups.size(), 1u);
        const MatchGroup& group = result.groups[0];
        ASSERT_EQ(group.assets.size(), withCut ? 7u : 6u);
        EXPECT_EQ(keeperPath(result, group), at("Movies/recording.mp4").string());

        std::vector<const VideoAsset*> assets;
        for (const VideoAsset& asset : group.assets) assets.push_back(&asset);
        const std::vector<double> lacking = KeeperPolicy::shortfalls(assets, group.decisions);
        for (std::size_t i = 0; i < assets.size(); ++i) {
            EXPECT_EQ(lacking[i] > 0, assets[i]->url.path() == at("Downloads/" + cut).string())
                << assets[i]->url.path() << " lacks " << lacking[i] << " s; its content reads "
                << assets[i]->measuredContentLength().value_or(-1) << " s";
        }
        const std::vector<std::string> cautions = group.keeperCautions();
        if (withCut) {
            EXPECT_TRUE(cautions.size() == 1 && cautions[0].starts_with(cut + " is ") &&
                        cautions[0].find(" shorter than the longest copy") != std::string::npos)
                << ::testing::PrintToString(cautions);
        } else {
            EXPECT_EQ(cautions, std::vector<std::string>{});
        }
        std::set<std::string> others;
        for (const VideoAsset* asset : assets) others.insert(asset->url.path());
        others.erase(at("Movies/recording.mp4").string());
        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
        EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), others);
    }
}

// A recording held on its last picture for almost 5 s after the typing ends, beside a copy coded
// with too few bits (CRF 45), which refines the last words for a second after they were typed, and
// a starved MPEG-4 copy, whose coding noise flickers over the held picture to its very end though
// its pictures settle within the coding level where the original's do. The flicker is no content:
// the original holds all every copy holds and is kept, no copy is named shorter, and Smart Select
// proposes both copies.
TEST_F(SmartSelectOverAScan, CopiesFlickeringOverALongHeldEndShareItsSpan) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    if (!test::makeHeldScreenRecording(at("Movies/recording.mp4"), 12, 3)) GTEST_SKIP() << "no font to type the recording's text in";
    makeReencodes(*this, "Movies/recording.mp4",
                  {
                      {"recording-crf45.mp4", {"-c:v", "libx264", "-crf", "45", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
                      {"recording-mpeg4.avi", {"-vf", "scale=320:180", "-c:v", "mpeg4", "-q:v", "31", "-bf", "2", "-c:a", "libmp3lame"}},
                  });
    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    ASSERT_EQ(group.assets.size(), 3u);
    EXPECT_EQ(keeperPath(result, group), at("Movies/recording.mp4").string());
    std::vector<const VideoAsset*> assets;
    for (const VideoAsset& asset : group.assets) assets.push_back(&asset);
    const std::vector<double> lacking = KeeperPolicy::shortfalls(assets, group.decisions);
    for (std::size_t i = 0; i < assets.size(); ++i) {
        EXPECT_EQ(lacking[i], 0) << assets[i]->url.path() << "; its content reads " << assets[i]->measuredContentLength().value_or(-1) << " s";
    }
    EXPECT_EQ(group.keeperCautions(), std::vector<std::string>{});
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs),
              (std::set<std::string>{at("Downloads/recording-crf45.mp4").string(), at("Downloads/recording-mpeg4.avi").string()}));
}

// A recording held on its last picture for almost 10 s after the typing ends, its keyframes 300
// pictures (10 s) apart as an encoder's defaults set them, beside a half-size copy with a keyframe
// every 2 s. Where the held picture begins lies beyond the 8 s a held end is looked back over, in
// both: the original, whose decoding from the keyframe before reaches it, reads its held end as no
// more content than the copy does. The original is kept and the copy proposed.
TEST_F(SmartSelectOverAScan, AnOriginalWithDistantKeyframesHeldLongAtItsEndIsKept) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    const fs::path made = root_ / "made.mp4";
    if (!test::makeHeldScreenRecording(made, 17, 3)) GTEST_SKIP() << "no font to type the recording's text in";
    ASSERT_TRUE(test::runFfmpeg({"-i", made.string(), "-threads", "1", "-c:v", "libx264", "-crf", "16", "-g", "300",
                                 "-pix_fmt", "yuv420p", "-c:a", "copy", at("Movies/recording.mp4").string()}));
    makeReencodes(*this, "Movies/recording.mp4",
                  {{"recording-half.mp4", {"-vf", "scale=320:180", "-c:v", "libx264", "-crf", "23", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac"}}});
    const ScanResult result = scanAllVisual();
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    ASSERT_EQ(group.assets.size(), 2u);
    EXPECT_EQ(keeperPath(result, group), at("Movies/recording.mp4").string());
    EXPECT_EQ(group.keeperCautions(), std::vector<std::string>{});
    const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
    EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), std::set<std::string>{at("Downloads/recording-half.mp4").string()});
}

// A screen recording in a dark theme (text typed on a still desktop, a second's fade from black and
// to black, with sound) and its everyday copies: larger and smaller down to a starved thumbnail,
// HEVC, VP9, Theora, MPEG-4 (one starved, in an AVI that states 0.07 s more than the original),
// letterboxed, at half the frame rate, with its black lifted by a washed-out grade or read so by a
// full-range tag, graded with a vintage look (a strong curve in the shadows, which turns the dim
// ends of the fades to black a few frames sooner), each newer. Every copy fades in and out over the
// frames of the original, whatever its noise, size, black or tone: all read one span, the original
// is kept, and no copy is named shorter. A copy cut by 0.2 s at the start or at the end, added to
// them, is named shorter; it lies beyond the duration screen of the starved AVI, which leaves that
// pair uncompared, not two videos found different. Smart Select proposes every copy.
TEST_F(SmartSelectOverAScan, CopiesOfARecordingThatFadesInAndOutShareItsSpan) {
    fs::create_directories(at("Movies"));
    fs::create_directories(at("Downloads"));
    if (!test::makeScreenRecording(at("Movies/recording.mp4"))) GTEST_SKIP() << "no font to type the recording's text in";
    const std::string x265 = "pools=none:frame-threads=1:log-level=error";
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    const auto with = [](std::vector<std::string> options, const std::vector<std::string>& more) {
        options.insert(options.end(), more.begin(), more.end());
        return options;
    };
    const std::vector<Reencode> copies = {
        {"recording-large.mp4", with({"-vf", "scale=960:540", "-b:v", "4M"}, h264)},
        {"recording-half.mp4", with({"-vf", "scale=320:180", "-crf", "26"}, h264)},
        {"recording-thumb.mp4", with({"-vf", "scale=160:90", "-b:v", "15k"}, h264)},
        {"recording-hevc.mp4", {"-vf", "scale=480:270", "-c:v", "libx265", "-crf", "30", "-x265-params", x265, "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"recording.webm", {"-vf", "scale=320:180", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "300k", "-c:a", "libopus"}},
        {"recording-theora.mkv", {"-vf", "scale=480:270", "-c:v", "libtheora", "-q:v", "5", "-c:a", "libvorbis"}},
        {"recording-mpeg4.avi", {"-vf", "scale=320:180", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame"}},
        {"recording-mpeg4-starved.avi", {"-vf", "scale=320:180", "-c:v", "mpeg4", "-q:v", "31", "-bf", "2", "-c:a", "libmp3lame"}},
        {"recording-letterboxed.mp4", with({"-vf", "scale=320:180,pad=320:240:0:30", "-crf", "23"}, h264)},
        {"recording-halfrate.mp4", with({"-vf", "scale=320:180,fps=15", "-crf", "23"}, h264)},
        {"recording-washed.mp4", with({"-vf", "scale=320:180,colorlevels=romin=0.15:gomin=0.15:bomin=0.15", "-crf", "23"}, h264)},
        {"recording-vintage.mp4", with({"-vf", "scale=320:180,curves=preset=vintage", "-crf", "23"}, h264)},
        {"recording-full-range.mp4", with({"-vf", "scale=320:180", "-crf", "23", "-bsf:v", "h264_metadata=video_full_range_flag=1"}, h264)},
        {"recording-cut-start.mp4", with({"-ss", "0.2", "-vf", "scale=320:180", "-crf", "23"}, h264)},
        {"recording-cut-end.mp4", with({"-t", "11.8", "-vf", "scale=320:180", "-crf", "23"}, h264)},
    };
    makeReencodes(*this, "Movies/recording.mp4", copies);
    // Each cut copy joins the others alone: the two cut copies each hold what the other lacks.
    const std::vector<std::string> cut = {"recording-cut-start.mp4", "recording-cut-end.mp4"};
    fs::create_directories(root_ / "cut");
    for (const std::string& name : cut) fs::rename(at("Downloads/" + name), root_ / "cut" / name);

    for (const std::string& added : {std::string(), cut[0], cut[1]}) {
        SCOPED_TRACE(added.empty() ? "the copies alone" : added);
        if (!added.empty()) {
            for (const std::string& name : cut) {
                if (fs::exists(at("Downloads/" + name))) fs::rename(at("Downloads/" + name), root_ / "cut" / name);
            }
            fs::rename(root_ / "cut" / added, at("Downloads/" + added));
        }
        const std::string shorter = added.empty() ? "" : at("Downloads/" + added).string();
        const ScanResult result = scanAllVisual();
        ASSERT_EQ(result.groups.size(), 1u);
        const MatchGroup& group = result.groups[0];
        ASSERT_EQ(group.assets.size(), copies.size() - cut.size() + (added.empty() ? 1 : 2));
        EXPECT_EQ(keeperPath(result, group), at("Movies/recording.mp4").string());

        std::vector<const VideoAsset*> assets;
        for (const VideoAsset& asset : group.assets) assets.push_back(&asset);
        const std::vector<double> lacking = KeeperPolicy::shortfalls(assets, group.decisions);
        for (std::size_t i = 0; i < assets.size(); ++i) {
            EXPECT_EQ(lacking[i] > 0, assets[i]->url.path() == shorter)
                << assets[i]->url.path() << " lacks " << lacking[i] << " s; its content reads "
                << assets[i]->measuredContentLength().value_or(-1) << " s";
        }
        const std::vector<std::string> cautions = group.keeperCautions();
        if (added.empty()) {
            EXPECT_EQ(cautions, std::vector<std::string>{});
        } else {
            EXPECT_TRUE(cautions.size() == 1 && cautions[0].starts_with(added + " is ") &&
                        cautions[0].find(" shorter than the longest copy") != std::string::npos)
                << ::testing::PrintToString(cautions);
        }
        std::set<std::string> others;
        for (const VideoAsset* asset : assets) others.insert(asset->url.path());
        others.erase(at("Movies/recording.mp4").string());
        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(result.groups, {}, KeeperPolicy::smart(), {}, {});
        EXPECT_EQ(pathsOf(result, report.selectedAssetIDs), others);
    }
}

} // namespace
} // namespace veradon
