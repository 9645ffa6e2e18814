#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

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
    // Out of test mode the model reads its folders and offers an interrupted run when it may.
    std::unique_ptr<ScanViewModel> realModel(bool testMode = true, bool offersRecoverableScan = false) {
        auto env = environment(testMode);
        env.scanRunner = nullptr; // the scan pipeline
        return std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, offersRecoverableScan,
                                               databasePath(), env);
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

// What a result shows: every file and every group by file name, and how many videos were found.
struct ResultShape {
    std::set<std::string> files;
    std::set<std::set<std::string>> groups;
    std::int64_t discoveredVideos = 0;
    bool operator==(const ResultShape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ResultShape& shape) {
    out << shape.discoveredVideos << " found:";
    for (const auto& file : shape.files) out << ' ' << file;
    for (const auto& group : shape.groups) {
        out << " {";
        for (const auto& file : group) out << ' ' << file;
        out << " }";
    }
    return out;
}

ResultShape shapeOf(const ScanViewModel& model) {
    ResultShape shape;
    for (const auto& asset : *model.allAssets()) shape.files.insert(asset.displayName());
    for (const auto& group : *model.groups()) {
        std::set<std::string> names;
        for (const auto& asset : group.assets) names.insert(asset.displayName());
        shape.groups.insert(std::move(names));
    }
    shape.discoveredVideos = model.progress().discoveredVideos;
    return shape;
}

// A scan stopped once it had listed its files, then resumed after the library changed, shows what a
// new scan of the library shows: the file added meanwhile in its group, the deleted one gone and the
// overwritten one read as it is now.
TEST_F(ScanViewModelClipsTest, AResumedScanShowsTheLibraryAsItIsNow) {
    const fs::path library = dir.path() / "library";
    fs::copy_file(library / "other.mp4", library / "d.mp4");
    fs::copy_file(library / "other.mp4", library / "e.mp4");
    {
        auto first = realModel();
        first->startScan();
        first->toggleScanPlayback(); // paused before the first file is read
        ASSERT_TRUE(test::waitUntil([&] { return first->progress().discoveredVideos == 5; }));
        first->stopScan();
        first->waitForDatabaseWrites();
    }
    fs::copy_file(library / "a.mp4", library / "c.mp4");
    fs::remove(library / "d.mp4");
    fs::copy_file(library / "a.mp4", library / "e.mp4", fs::copy_options::overwrite_existing);

    auto model = realModel(false, true);
    ASSERT_TRUE(model->recoverableScanRun().has_value());
    EXPECT_EQ(model->recoverableScanRun()->discoveredURLs.size(), 5U);
    model->resumeRecoverableScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
    const ResultShape resumed = shapeOf(*model);
    EXPECT_EQ(resumed.files, (std::set<std::string>{"a-copy.mp4", "a.mp4", "c.mp4", "e.mp4", "other.mp4"}));
    EXPECT_EQ(resumed.groups, (std::set<std::set<std::string>>{{"a-copy.mp4", "a.mp4", "c.mp4", "e.mp4"}}));

    model->startScan(); // a new scan of the same library
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
    EXPECT_EQ(shapeOf(*model), resumed);
    model->waitForDatabaseWrites();
    EXPECT_EQ(runStatuses(), (std::vector<std::string>{"completed", "completed"}));
}

// x/a.mp4, its byte copy y/b.mp4 and a smaller re-encode y/small.mp4, oldest to newest, kept by the
// newest-file strategy: one group whose keeper is small.mp4.
class ScanViewModelRegroupClipsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        VERADON_REQUIRE_FFMPEG();
        library = dir.path() / "library";
        fs::create_directories(library / "x");
        fs::create_directories(library / "y");
        ASSERT_TRUE(test::makeClip(library / "x/a.mp4", "testsrc2=size=320x240:rate=25:duration=4",
                                   {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        fs::copy_file(library / "x/a.mp4", library / "y/b.mp4");
        ASSERT_TRUE(test::runFfmpeg({"-i", (library / "x/a.mp4").string(), "-vf", "scale=256:192", "-c:v", "libx264",
                                     "-crf", "30", (library / "y/small.mp4").string()}));
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(library / "x/a.mp4", now - std::chrono::hours(3));
        fs::last_write_time(library / "y/b.mp4", now - std::chrono::hours(2));
        fs::last_write_time(library / "y/small.mp4", now - std::chrono::hours(1));
        folders->add(library);
    }

    // A model with the result of a scan of the library under the newest-file strategy.
    std::unique_ptr<ScanViewModel> scannedModel() {
        resetSettings();
        SharedAppContainer::userDefaults().set(settingsKeys::keeperStrategy, "newest");
        auto env = environment();
        env.scanRunner = nullptr; // the scan pipeline
        auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
        model->startScan();
        EXPECT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
        EXPECT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
        return model;
    }
    std::string relative(const VideoAsset& asset) const {
        return fs::path(asset.url.path()).lexically_relative(library).string();
    }
    std::set<std::string> selectedFiles(const ScanViewModel& model) const {
        std::set<std::string> files;
        for (const auto& asset : *model.allAssets()) {
            if (model.selectedAssetIDs().contains(asset.id)) files.insert(relative(asset));
        }
        return files;
    }
    // Unticks, then ticks, the files of the focused group until exactly `files` are ticked.
    void tick(ScanViewModel& model, const std::set<std::string>& files) const {
        const auto group = model.selectedGroup();
        ASSERT_TRUE(group.has_value());
        for (const bool ticking : {false, true}) {
            for (const auto& asset : group->assets) {
                const bool wanted = files.contains(relative(asset));
                if (wanted == ticking && model.selectedAssetIDs().contains(asset.id) != wanted) {
                    model.toggleAssetSelection(asset);
                }
            }
        }
        ASSERT_EQ(selectedFiles(model), files);
    }

    fs::path library;
};

TEST_F(ScanViewModelRegroupClipsTest, ASettingsChangeKeepsTheFilesTheUserTicked) {
    struct Case {
        std::string_view key;
        std::string value;
        std::set<std::string> ticked;
        std::set<std::string> selectedAfter;
    };
    const std::vector<Case> cases = {
        // The re-encode leaves the group, whose keeper is now b.mp4: the user's tick on it leaves.
        {settingsKeys::resultPrecision, "exactOnly", {"y/b.mp4"}, {}},
        // Another keeper (b.mp4) for the same three files: the user's tick on another copy stays.
        {settingsKeys::keeperStrategy, "largest", {"x/a.mp4"}, {"x/a.mp4"}},
        // Nothing the user ticked is grouped any more: the group's own suggestion.
        {settingsKeys::resultPrecision, "exactOnly", {"y/small.mp4"}, {"x/a.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        auto model = scannedModel();
        ASSERT_EQ(model->groups()->size(), 1U);
        ASSERT_EQ(model->groups()->front().assets.size(), 3U);
        const MatchGroup& group = model->groups()->front();
        const auto keeper = std::find_if(group.assets.begin(), group.assets.end(), [&](const VideoAsset& asset) {
            return asset.id == group.suggestedKeepAssetID;
        });
        ASSERT_NE(keeper, group.assets.end());
        ASSERT_EQ(relative(*keeper), "y/small.mp4");
        tick(*model, c.ticked);

        SharedAppContainer::userDefaults().set(c.key, c.value);
        model->reloadPreferences();
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
        EXPECT_EQ(selectedFiles(*model), c.selectedAfter);
        EXPECT_EQ(model->cleanupPlan().assetIDs, model->selectedAssetIDs());
        // The focus follows the files of the group that was shown.
        const auto focused = model->selectedGroup();
        ASSERT_TRUE(focused.has_value());
        EXPECT_TRUE(std::any_of(focused->assets.begin(), focused->assets.end(),
                                [&](const VideoAsset& asset) { return relative(asset) == "y/b.mp4"; }));
    }
}

} // namespace
} // namespace veradon
