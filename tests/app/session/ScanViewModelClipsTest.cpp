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
