#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <functional>
#include <set>

#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// The application as it runs: the application-wide model behind the settings window's controller,
// and a main window's own model with a real scan of generated clips behind its results controller.
// The library holds a "Same video" pair without a byte copy (a/orig.mp4 and its small re-encode
// b/small.mp4, the newest) and three byte copies of another clip (a/x.mp4, b/x.mp4 and, newest,
// lib.photoslibrary/x.mp4 inside a media bundle and tagged "Work").
class ScanViewModelSettingsClipsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        clearSettings();
        VERADON_REQUIRE_FFMPEG();
        library = dir.path() / "library";
        for (const char* folder : {"a", "b", "lib.photoslibrary"}) fs::create_directories(library / folder);
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        ASSERT_TRUE(test::makeClip(library / "a/orig.mp4", "testsrc2=size=320x240:rate=25:duration=4", h264));
        ASSERT_TRUE(test::runFfmpeg({"-i", (library / "a/orig.mp4").string(), "-vf", "scale=160:120", "-c:v", "libx264",
                                     "-crf", "35", (library / "b/small.mp4").string()}));
        ASSERT_TRUE(test::makeClip(library / "a/x.mp4", "mandelbrot=size=320x240:rate=25",
                                   {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        fs::copy_file(library / "a/x.mp4", library / "b/x.mp4");
        fs::copy_file(library / "a/x.mp4", library / "lib.photoslibrary/x.mp4");
        const auto now = fs::file_time_type::clock::now();
        int age = 5;
        for (const char* name : {"a/orig.mp4", "a/x.mp4", "b/x.mp4", "lib.photoslibrary/x.mp4", "b/small.mp4"}) {
            fs::last_write_time(library / name, now - std::chrono::hours(age--));
        }
        const std::string tags = "Work";
        if (::setxattr((library / "lib.photoslibrary/x.mp4").c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) != 0) {
            GTEST_SKIP() << "this file system keeps no user attributes, so no file can carry a tag";
        }
        folders->add(library);

        runtime = makeModel(true, ScanViewModelRole::applicationRuntime);
        settings.setModel(runtime.get());
        auto env = environment();
        env.scanRunner = nullptr; // the scan pipeline
        window = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
        results.setModel(window.get());
        window->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return window->hasCompletedScan(); }, std::chrono::seconds(120)));
        ASSERT_TRUE(test::waitUntil([&] { return !window->isPreparingResultViews(); }));
        ASSERT_EQ(window->groups()->size(), 2U);
    }
    void TearDown() override {
        results.setModel(nullptr);
        settings.setModel(nullptr);
        if (window) window->waitForDatabaseWrites();
        window.reset();
        runtime.reset();
        clearSettings();
        SessionTest::TearDown();
    }
    static void clearSettings() {
        for (const auto& field : SettingsValues::fields()) SharedAppContainer::userDefaults().remove(field.key);
    }

    // "Deselect all", then "Select duplicates" in the main window; the selection by path.
    Names selectAgain() {
        results.clearCleanupSelection();
        results.setShowsSmartSelectHelp(false);
        results.smartSelectWithExplanation();
        EXPECT_TRUE(test::waitUntil([&] { return !window->isPreparingResultViews(); }));
        return selected();
    }
    Names selected() const {
        Names names;
        for (const auto& group : *window->groups()) {
            for (const auto& asset : group.assets) {
                if (window->selectedAssetIDs().contains(asset.id)) names.insert(relative(asset));
            }
        }
        return names;
    }
    std::string relative(const VideoAsset& asset) const {
        return fs::path(asset.url.path()).lexically_relative(library).string();
    }
    // The folder panel of the settings window answers with a folder of the library.
    void choosing(const char* folder) {
        dialogs->answers.push_back(std::vector<FileURL>{FileURL((library / folder).string(), true)});
    }

    fs::path library;
    std::unique_ptr<ScanViewModel> runtime;
    std::unique_ptr<ScanViewModel> window;
    SettingsController settings;
    ResultsCleanupController results;
};

// Each setting of the Cleanup pane changed in the settings window while the program runs, one
// after the other, then "Deselect all" and "Select duplicates" in the main window: the selection
// and the report follow the setting at once.
TEST_F(ScanViewModelSettingsClipsTest, EachCleanupSettingActsOnTheNextSmartSelectWithoutARestart) {
    struct Report {
        std::int64_t policySkippedGroups = 0;
        std::int64_t bundleFiles = 0;
        std::int64_t taggedFiles = 0;
        std::int64_t protectedFiles = 0;
    };
    struct Step {
        std::string name;
        std::function<void()> change;
        Names selected;
        Report report;
    };
    const std::vector<Step> steps = {
        // The re-encode is only the same video: never proposed. Of the byte copies the newer one
        // outside the bundle stays, and the one in the bundle too.
        {"exact duplicates only", [&] { settings.setText("keeperStrategyRaw", "exactOnly"); }, {"a/x.mp4"}, {1, 1, 0, 0}},
        // The newest copy outside the bundle stays.
        {"newest", [&] { settings.setText("keeperStrategyRaw", "newest"); }, {"a/orig.mp4", "a/x.mp4"}, {0, 1, 0, 0}},
        {"bundle files allowed", [&] { settings.setFlag("allowBundleFiles", true); },
         {"a/orig.mp4", "a/x.mp4", "b/x.mp4"}, {}},
        // The tagged copy in the bundle no longer stays, and its tag is one the keeper lacks.
        {"preferred folder", [&] {
             settings.setText("keeperStrategyRaw", "preferredFolders");
             choosing("a");
             settings.addPreferredKeeperFolder();
         }, {"b/small.mp4", "b/x.mp4"}, {0, 0, 1, 0}},
        {"tagged files allowed", [&] { settings.setFlag("allowTaggedFiles", true); },
         {"b/small.mp4", "b/x.mp4", "lib.photoslibrary/x.mp4"}, {}},
        {"protected folder", [&] {
             choosing("b");
             settings.addProtectedFolder();
         }, {"lib.photoslibrary/x.mp4"}, {0, 0, 0, 2}},
        {"protection removed", [&] { settings.removeProtectedFolder(QString::fromStdString((library / "b").string())); },
         {"b/small.mp4", "b/x.mp4", "lib.photoslibrary/x.mp4"}, {}},
        {"bundle files no longer allowed", [&] { settings.setFlag("allowBundleFiles", false); },
         {"b/small.mp4", "b/x.mp4"}, {0, 1, 0, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(selectAgain(), step.selected);
        const SmartSelectionReport& report = window->smartSelectionReport();
        EXPECT_EQ(report.policySkippedGroupCount, step.report.policySkippedGroups);
        EXPECT_EQ(report.bundleFileCount, step.report.bundleFiles);
        EXPECT_EQ(report.taggedFileCount, step.report.taggedFiles);
        EXPECT_EQ(report.protectedFileCount, step.report.protectedFiles);
    }

    // Every known video of folder b is selected: the whole folder is offered until the setting
    // takes the offer away.
    const auto offersFolderB = [&] {
        for (const auto& candidate : window->folderCandidates()) {
            if (candidate.folderPath == (library / "b").string()) return true;
        }
        return false;
    };
    EXPECT_TRUE(offersFolderB());
    settings.setFlag("allowWholeFolderCleanup", false);
    ASSERT_TRUE(test::waitUntil([&] { return !window->isPreparingResultViews(); }));
    EXPECT_FALSE(offersFolderB());

    // "Select duplicates" opens the report only while the setting asks for it.
    results.smartSelectWithExplanation();
    EXPECT_TRUE(results.showsSmartSelectHelp());
    settings.setFlag("showSmartSelectReport", false);
    EXPECT_EQ(selectAgain(), (Names{"b/small.mp4", "b/x.mp4"}));
    EXPECT_FALSE(results.showsSmartSelectHelp());

    // With the confirmation switched off, Move to Trash moves at once; the keepers stay.
    results.moveToTrashFromCleanupBar();
    ASSERT_TRUE(test::waitUntil([&] { return results.hasPendingConfirmation(); })) << window->errorMessage().value_or("");
    results.alertClosed();
    settings.setFlag("confirmBeforeTrash", false);
    results.moveToTrashFromCleanupBar();
    ASSERT_TRUE(test::waitUntil([&] { return window->cleanupReport().has_value() && !window->isMovingToTrash(); }))
        << window->errorMessage().value_or("");
    EXPECT_FALSE(results.hasPendingConfirmation());
    EXPECT_EQ(window->cleanupReport()->movedCount, 2);
    for (const char* kept : {"a/orig.mp4", "a/x.mp4", "lib.photoslibrary/x.mp4"}) EXPECT_TRUE(fs::exists(library / kept)) << kept;
    for (const char* moved : {"b/small.mp4", "b/x.mp4"}) EXPECT_FALSE(fs::exists(library / moved)) << moved;
}

} // namespace
} // namespace veradon
