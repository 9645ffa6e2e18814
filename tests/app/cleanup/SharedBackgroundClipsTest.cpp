// A real scan of generated videos that share one still background, then Smart Select, both with the
// settings a new user has: different videos over one background are no duplicates of each other,
// while a heavily compressed copy of each, and the copies of a fully still video, are.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/cleanup/CleanupPlanner.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "support/FfmpegClips.hpp"
#include "support/SharedBackgroundClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using test::BackgroundScene;

class SharedBackgroundClips : public ::testing::Test {
protected:
    // Scene name, scene and its number of different videos.
    struct Scene {
        const char* name;
        BackgroundScene scene;
        int variants;
    };
    static constexpr Scene kScenes[] = {{"noisy", BackgroundScene::noisyStill, 3},
                                        {"bars", BackgroundScene::colorBars, 2},
                                        {"board", BackgroundScene::whiteboard, 2},
                                        {"screen", BackgroundScene::screenRecording, 2}};

    static void SetUpTestSuite() {
        if (test::ffmpegProgram().empty()) return;
        library_ = std::make_unique<test::TempDir>();
        const fs::path root = library_->path() / "library";
        fs::create_directories(root);
        bool made = true;
        for (const auto& scene : kScenes) {
            for (int variant = 0; variant < scene.variants; ++variant) {
                made = made && test::makeSharedBackgroundClip(root / name(scene, variant), scene.scene, variant);
            }
            made = made && test::makeHeavilyCompressedCopy(root / name(scene, 0), root / copyName(scene));
        }
        // A fully still video, with a remuxed and a heavily compressed copy.
        made = made && test::makeClip(root / "still.mp4", "smptebars=size=320x240:rate=10:duration=4",
                                      {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
        made = made && test::runFfmpeg({"-i", (root / "still.mp4").string(), "-c", "copy", (root / "still.mkv").string()});
        made = made && test::makeHeavilyCompressedCopy(root / "still.mp4", root / "still-small.mp4");
        if (!made) library_.reset();
    }
    static void TearDownTestSuite() { library_.reset(); }

    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        ASSERT_TRUE(library_) << "making the clips failed";
    }

    static std::string name(const Scene& scene, int variant) {
        return std::string(scene.name) + "-" + std::to_string(variant) + ".mp4";
    }
    static std::string copyName(const Scene& scene) { return std::string(scene.name) + "-0-small.mp4"; }
    static std::string path(const std::string& file) { return (library_->path() / "library" / file).string(); }

    static inline std::unique_ptr<test::TempDir> library_;
};

TEST_F(SharedBackgroundClips, OnlyCopiesAreGroupedAndSmartSelectProposesOnlyCopies) {
    const AppSettingsSnapshot settings; // what a new user has
    const test::TempDir store;
    const VideoScanner scanner(std::make_shared<FingerprintStore>(store / "fingerprints.sqlite"),
                               VideoContentExtractorFactory::makeDefault());
    ThreadExecutor mainExecutor;
    ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);
    ScanSession session;
    session.roots = {FileURL::fromPath(library_->path() / "library", true)};
    session.resultPrecision = settings.resultPrecision;
    session.keeperPolicy = settings.keeperPolicy();
    const ScanResult result = pipeline.run(session, [](const ScanEvent&) {}, [] {});

    // Expected: one group per copied video, made of the video and its copies, all `same`.
    std::set<std::set<std::string>> expected{{path("still.mp4"), path("still.mkv"), path("still-small.mp4")}};
    for (const auto& scene : kScenes) expected.insert({path(name(scene, 0)), path(copyName(scene))});
    std::set<std::set<std::string>> grouped;
    std::map<std::string, std::string> pathByID;
    for (const auto& group : result.groups) {
        std::set<std::string> members;
        for (const auto& asset : group.assets) {
            members.insert(asset.url.path());
            pathByID[asset.id] = asset.url.path();
        }
        for (const auto& decision : group.decisions) {
            EXPECT_EQ(decision.kind, MatchKind::same)
                << ::testing::PrintToString(members) << " visual " << decision.visualScore << " temporal "
                << decision.temporalConsistency;
        }
        grouped.insert(members);
    }
    EXPECT_EQ(grouped, expected);

    const auto report = CleanupPlanner::smartSelectionReport(
        result.groups, {}, settings.keeperPolicy(), {},
        {settings.allowTaggedFiles, settings.allowBundleFiles});
    // Every copy but one of each group, and nothing else: no video that exists only once.
    std::set<std::string> selected;
    for (const auto& id : report.selectedAssetIDs) selected.insert(pathByID.at(id));
    for (const auto& scene : kScenes) {
        for (int variant = 1; variant < scene.variants; ++variant) {
            EXPECT_FALSE(selected.contains(path(name(scene, variant)))) << name(scene, variant);
        }
    }
    EXPECT_EQ(report.groupCount, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(selected.size(), 2 + std::size(kScenes)) << ::testing::PrintToString(selected);
}

} // namespace
} // namespace veradon
