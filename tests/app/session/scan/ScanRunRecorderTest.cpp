#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/session/scan/ScanRunRecorder.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;

class ScanRunRecorderTest : public ::testing::Test {
protected:
    ScanRunRecorderTest() {
        recorder.beginRun(runID, {FileURL("/videos", true)});
        recorder.activate(runID, ScanPhase::indexLibrary);
    }
    std::string value(const std::string& sql) {
        recorder.waitForWrites();
        SQLiteDatabase db(dir.path() / "fingerprints.sqlite");
        return test::valueOf(db, sql);
    }
    std::string analyzedStored() { return value("SELECT analyzed_videos FROM scan_runs"); }
    std::string itemCount() { return value("SELECT COUNT(*) FROM scan_items"); }
    static ScanProgress analyzed(std::int64_t count) {
        ScanProgress progress;
        progress.analyzedVideos = count;
        return progress;
    }
    static FileURL file(int n) { return FileURL("/videos/" + std::to_string(n) + ".mov"); }

    test::TempDir dir;
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
    std::shared_ptr<FingerprintStore> store =
        std::make_shared<FingerprintStore>(dir.path() / "fingerprints.sqlite");
    ScanRunRecorder recorder{store, [now = now] { return *now; }};
    Uuid runID = Uuid::random();
};

TEST_F(ScanRunRecorderTest, CheckpointsAtMostOnceASecondUnlessForced) {
    recorder.checkpoint(false, analyzed(1)); // the first checkpoint of a run goes through
    EXPECT_EQ(analyzedStored(), "1");
    *now += 500ms;
    recorder.checkpoint(false, analyzed(2));
    EXPECT_EQ(analyzedStored(), "1");
    recorder.checkpoint(true, analyzed(3)); // a phase change writes at once
    EXPECT_EQ(analyzedStored(), "3");
    EXPECT_EQ(value("SELECT current_phase FROM scan_runs"), "indexLibrary");
    *now += 999ms;
    recorder.checkpoint(false, analyzed(4));
    EXPECT_EQ(analyzedStored(), "3");
    *now += 1ms;
    recorder.checkpoint(false, analyzed(5));
    EXPECT_EQ(analyzedStored(), "5");
}

TEST_F(ScanRunRecorderTest, ItemsGoOutInBatchesOf128AndTheRestAtTheNextCheckpoint) {
    for (int i = 0; i < 127; ++i) recorder.record(file(i), ScanItemStage::metadata);
    EXPECT_EQ(itemCount(), "0");
    EXPECT_EQ(recorder.pendingItemCount(), 127U);
    recorder.record(file(127), ScanItemStage::metadata); // the 128th flushes at once
    EXPECT_EQ(itemCount(), "128");
    for (int i = 200; i < 205; ++i) recorder.record(file(i), ScanItemStage::probe);
    recorder.recordDiscovered({file(1)}, analyzed(0)); // the discovered list neither checkpoints nor flushes
    EXPECT_EQ(itemCount(), "128");
    recorder.checkpoint(false, analyzed(9));
    EXPECT_EQ(itemCount(), "133");
}

TEST_F(ScanRunRecorderTest, WithoutAnActiveRunNothingIsRecorded) {
    recorder.deactivate();
    recorder.record(file(1), ScanItemStage::metadata);
    recorder.checkpoint(true, analyzed(7));
    recorder.flush();
    EXPECT_EQ(itemCount(), "0");
    EXPECT_EQ(analyzedStored(), "0");
}

} // namespace
} // namespace veradon
