/*
 * Runs the whole cleanup path through the real screen: files on disk are scanned into a model, the
 * model feeds the QML window, and clicks in that window end in files leaving the disk. The fixture
 * holds the model, the harness and a controller borrowed from the screen. They must be set up in
 * that order, because the window is built over the model and settled() reads both model and
 * controller. Checks are made on the texts shown and, at the end, on the files themselves.
 */
#include <gtest/gtest.h>

#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/results/TrashAlertButton.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "shell/ViewTest.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The results screen in a main window over a real scan of three byte copies of one clip, a/x.mp4,
// b/x.mp4 and c/x.mp4, oldest to newest, cleaned into the sandbox's real Trash.
class ResultsKeeperChangeViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        VERADON_REQUIRE_FFMPEG();
        library = dir.path() / "library";
        for (const char* folder : {"a", "b", "c"}) fs::create_directories(library / folder);
        ASSERT_TRUE(test::makeClip(library / "a/x.mp4", "testsrc2=size=160x120:rate=25:duration=2",
                                   {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        fs::copy_file(library / "a/x.mp4", library / "b/x.mp4");
        fs::copy_file(library / "a/x.mp4", library / "c/x.mp4");
        const auto now = fs::file_time_type::clock::now();
        // Explicit times an hour apart fix the age order, which copies made moments apart would
        // not do reliably. The newest, c, is the first keeper, so a starts out marked for removal.
        fs::last_write_time(library / "a/x.mp4", now - std::chrono::hours(3));
        fs::last_write_time(library / "b/x.mp4", now - std::chrono::hours(2));
        fs::last_write_time(library / "c/x.mp4", now - std::chrono::hours(1));
        folders->add(library);
        SharedAppContainer::userDefaults().set(settingsKeys::confirmBeforeTrash, true);
        SharedAppContainer::userDefaults().set(settingsKeys::showSmartSelectReport, false);
    }
    void TearDown() override {
        // The window's QML holds a raw pointer to the model, so the window has to go first.
        harness.reset();
        model.reset();
        // These settings live in shared defaults and would otherwise carry over into later tests.
        SharedAppContainer::userDefaults().remove(settingsKeys::confirmBeforeTrash);
        SharedAppContainer::userDefaults().remove(settingsKeys::showSmartSelectReport);
        ViewTest::TearDown();
    }

    // Needs both controller and model set. All three kinds of background work must be idle in the
    // same poll before the window is left to settle.
    void settled() {
        ASSERT_TRUE(test::waitUntil([&] {
            return !controller->isPreparingProjection() && !model->isPreparingResultViews() &&
                   !model->isCleanupOperationInProgress();
        }));
        test::QmlHarness::settle();
    }
    // Finds an asset's id by its full path, since rows are named by id. A miss records a failure
    // and returns an empty string, so the caller carries on and looks up a bare "status_".
    QString id(const std::string& relativePath) const {
        const std::string path = (library / relativePath).string();
        for (const auto& asset : *model->allAssets()) {
            if (asset.url.path() == path) return QString::fromStdString(asset.id);
        }
        ADD_FAILURE() << "no asset for " << path;
        return {};
    }

    fs::path library;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<test::QmlHarness> harness;
    ResultsCleanupController* controller = nullptr;
};

// "Select duplicates" under the default strategy (which keeps the newest copy), then "Prefer selected
// folders" with a/ in Settings: the oldest copy's row says it stays and cannot be ticked, the cleanup
// bar and the confirmation count the two other copies, and the move leaves the oldest copy on disk.
TEST_F(ResultsKeeperChangeViewTest, AfterAKeeperChangeTheNewKeeperStaysWhateverTheScreenShowed) {
    auto env = environment();
    env.scanRunner = nullptr;
    model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
    // Later counts rest on this: one group of three with one keeper leaves two to move.
    ASSERT_EQ(model->groups()->size(), 1U);
    harness = std::make_unique<test::QmlHarness>(QStringLiteral("ContentView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(model.get())}},
                                                 QSize(1400, 860));
    ASSERT_TRUE(harness->isValid());
    QObject* screen = nullptr;
    // The assignment inside the condition keeps the found screen for use after the wait.
    ASSERT_TRUE(test::waitUntil([&] { return (screen = harness->find(QStringLiteral("contentResults"))) != nullptr; }));
    controller = screen->property("controller").value<ResultsCleanupController*>();
    ASSERT_NE(controller, nullptr);
    auto* reports = harness->root()->property("reportController").value<CleanupReportController*>();
    ASSERT_NE(reports, nullptr);
    settled();

    ASSERT_TRUE(harness->click("selectDuplicates"));
    settled();
    // Establishes the starting state; without it, "Will stay" below would not prove that anything
    // changed.
    ASSERT_EQ(harness->read("status_" + id("a/x.mp4"), "title").toString(), QStringLiteral("Move to Trash"));

    SharedAppContainer::userDefaults().set(settingsKeys::keeperStrategy, "preferredFolders");
    model->reloadPreferences();
    // The answer is queued before the call that asks for a folder.
    dialogs->answers.push_back(std::vector<FileURL>{FileURL((library / "a").string(), true)});
    model->choosePreferredKeeperFolder();
    // Duplicates are not selected again, so the new marks must come from the keeper change alone.
    settled();
    EXPECT_EQ(harness->read("status_" + id("a/x.mp4"), "title").toString(), QStringLiteral("Will stay"));
    EXPECT_FALSE(harness->isEnabled("select_" + id("a/x.mp4")));
    EXPECT_EQ(harness->read("status_" + id("b/x.mp4"), "title").toString(), QStringLiteral("Move to Trash"));
    // This copy was the keeper until now, so its mark has to flip as well.
    EXPECT_EQ(harness->read("status_" + id("c/x.mp4"), "title").toString(), QStringLiteral("Move to Trash"));
    EXPECT_EQ(harness->text("barFilesLine"), QStringLiteral("Files: 2 · Folders: 0"));

    ASSERT_TRUE(harness->click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasPendingConfirmation(); }));
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->text("confirmationAlert::alertMessage").startsWith(QStringLiteral("2 selected videos will move to Trash.")))
        << harness->text("confirmationAlert::alertMessage").toStdString();
    using Action = TrashAlertButton::Action;
    // The button's name ends in the numeric value of its action.
    ASSERT_TRUE(harness->click(QStringLiteral("confirmationAlert::alertButton%1").arg(static_cast<int>(Action::move))));
    // The report marks the end of the move, so the disk is checked only after it appears.
    ASSERT_TRUE(test::waitUntil([&] { return reports->hasReport(); }));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text("reportCount"), QStringLiteral("Moved 2 of 2 selected videos."));
    EXPECT_TRUE(fs::exists(library / "a/x.mp4"));
    EXPECT_FALSE(fs::exists(library / "b/x.mp4"));
    EXPECT_FALSE(fs::exists(library / "c/x.mp4"));
}

} // namespace
} // namespace veradon
