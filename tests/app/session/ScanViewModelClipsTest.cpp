#include <gtest/gtest.h>

#include "app/session/SessionTestSupport.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/FfmpegClips.hpp"
#include "support/StoreTestSupport.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The model over the real scan pipeline and generated clips: one clip, a byte copy and another clip.
class ScanViewModelClipsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        VERADON_REQUIRE_FFMPEG();
        const fs::path library = dir.path() / "library";
        fs::create_directories(library);
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        ASSERT_TRUE(test::makeClip(library / "a.mp4", "testsrc2=size=320x240:rate=25:duration=4", h264));
        fs::copy_file(library / "a.mp4", library / "a-copy.mp4");
        ASSERT_TRUE(test::makeClip(library / "other.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        folders->add(library);
    }
    std::unique_ptr<ScanViewModel> realModel() {
        auto env = environment();
        env.scanRunner = nullptr; // the scan pipeline
        return std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    }
    std::vector<std::string> runStatuses() {
        SQLiteDatabase db(databasePath());
        return test::rowsOf(db, "SELECT status FROM scan_runs ORDER BY started_at");
    }
};

TEST_F(ScanViewModelClipsTest, AScanOfClipsWaitsWhilePausedThenFindsTheCopy) {
    auto model = realModel();
    model->startScan();
    model->toggleScanPlayback(); // paused before the first file
    test::spin(std::chrono::milliseconds(500));
    EXPECT_TRUE(model->isScanning());
    EXPECT_FALSE(model->hasCompletedScan());
    EXPECT_EQ(model->progress().currentFile, "Paused");
    model->toggleScanPlayback();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
    ASSERT_EQ(model->groups()->size(), 1U);
    EXPECT_EQ(model->groups()->front().assets.size(), 2U);
    EXPECT_EQ(model->allAssets()->size(), 3U);
    model->waitForDatabaseWrites();
    EXPECT_EQ(runStatuses(), std::vector<std::string>{"completed"});
}

// Two names of one file (a hard link) are one file: A/m.mp4 and B/m.mp4 are not duplicates of each
// other, and A/t.mp4 and B/t.mp4 together with the real copy C/t.mp4 free one file's size.
TEST_F(ScanViewModelClipsTest, NamesOfOneFileAreOneFileInTheGroupsAndEveryFigure) {
    const fs::path library = dir.path() / "library";
    for (const char* folder : {"A", "B", "C"}) fs::create_directories(library / folder);
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    ASSERT_TRUE(test::makeClip(library / "A/m.mp4", "smptebars=size=320x240:rate=25:duration=3", h264));
    ASSERT_TRUE(test::makeClip(library / "A/t.mp4", "rgbtestsrc=size=320x240:rate=25:duration=5", h264));
    fs::create_hard_link(library / "A/m.mp4", library / "B/m.mp4");
    fs::create_hard_link(library / "A/t.mp4", library / "B/t.mp4");
    fs::copy_file(library / "A/t.mp4", library / "C/t.mp4");
    const auto size = [&](const char* relative) { return static_cast<std::int64_t>(fs::file_size(library / relative)); };

    auto model = realModel();
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); },
                                std::chrono::seconds(120)));
    std::set<std::set<std::string>> groups;
    for (const auto& group : *model->groups()) {
        std::set<std::string> names;
        for (const auto& asset : group.assets) names.insert(fs::relative(asset.url.fsPath(), library).string());
        groups.insert(names);
    }
    EXPECT_EQ(groups, (std::set<std::set<std::string>>{{"a.mp4", "a-copy.mp4"}, {"A/t.mp4", "B/t.mp4", "C/t.mp4"}}));
    const std::int64_t freeable = size("a.mp4") + size("A/t.mp4");
    EXPECT_EQ(model->recoverableBytes(), freeable);

    model->smartSelect();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    const SmartSelectionReport& report = model->smartSelectionReport();
    EXPECT_EQ(report.redundantFileCount, 2);
    EXPECT_EQ(report.selectedBytes, freeable);
    EXPECT_EQ(model->cleanupPlan().recoverableBytes, freeable);
    // A selection is what it frees: a name of the kept file never, the other file's names together.
    EXPECT_EQ(model->selectedAssetIDs(), model->cleanupPlan().assetIDs);
    std::set<std::string> selectedNames;
    for (const auto& asset : *model->allAssets()) {
        if (model->selectedAssetIDs().contains(asset.id)) selectedNames.insert(fs::relative(asset.url.fsPath(), library).string());
    }
    const bool keepsTheLinkedFile = !selectedNames.contains("A/t.mp4");
    EXPECT_EQ(selectedNames.contains("B/t.mp4"), !keepsTheLinkedFile);
    EXPECT_EQ(selectedNames.contains("C/t.mp4"), keepsTheLinkedFile);
}

TEST_F(ScanViewModelClipsTest, AStoppedScanOfClipsIsClosedAsCancelled) {
    auto model = realModel();
    model->startScan();
    model->toggleScanPlayback();
    model->stopScan();
    EXPECT_EQ(model->progress().currentFile, "Scan stopped");
    test::spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(model->hasCompletedScan());
    model->waitForDatabaseWrites();
    EXPECT_EQ(runStatuses(), std::vector<std::string>{"cancelled"});
}

} // namespace
} // namespace veradon
