#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <set>

#include <csignal>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QFile>
#include <QDropEvent>
#include <QMimeData>

#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"
#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/mainwindow/ScanGuideController.hpp"
#include "app/presenters/mainwindow/HelpTopic.hpp"
#include "app/presenters/mainwindow/ContentViewRules.hpp"
#include "app/presenters/mainwindow/ScanDashboardContent.hpp"
#include "app/qt/AnimationBeat.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/images/SymbolImageProvider.hpp"
#include "shell/images/VideoRadarItem.hpp"
#include "shell/images/VideoRadarPainter.hpp"
#include "shell/ViewTest.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Lets bindings run and deletes the items that loaders and repeaters let go of, so that a search by
// name finds only live items.
void flush() {
    test::QmlHarness::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::QmlHarness::settle();
}

ScanProgress countedProgress(std::int64_t analyzed) {
    ScanProgress progress;
    progress.phase = ScanPhase::indexLibrary;
    progress.discoveredVideos = 2;
    progress.analyzedVideos = analyzed;
    return progress;
}

// The main window's content over a real model: a scripted scan over one library folder reports two
// files and one duplicate group.
class ContentViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        library = dir.path() / "library";
        fs::create_directories(library);
        a = test::AssetBuilder("a", (library / "a.mp4").string()).size(100);
        b = test::AssetBuilder("b", (library / "b.mp4").string()).size(100);
        group = MatchGroup{"g1", {a, b}, {test::decision(a.id, b.id, MatchKind::exact)}, a.id};
        scan.events = {ScanEvent{ScanEvent::PhaseStarted{ScanPhase::indexLibrary, countedProgress(0)}},
                       ScanEvent{ScanEvent::Discovered{{a.url, b.url}, countedProgress(0)}},
                       ScanEvent{ScanEvent::MetadataChecked{a, countedProgress(1)}},
                       ScanEvent{ScanEvent::MetadataChecked{b, countedProgress(2)}}};
        scan.result.assets = {a, b};
        scan.result.groups = {group};
        scan.result.progress = countedProgress(2);
    }

    // A scan of the library stopped halfway by another window, so that a new window offers it.
    void leaveAnInterruptedScan() {
        folders->add(library);
        scan.holdAtEnd = true;
        {
            auto first = makeModel(false);
            first->startScan();
            ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0; }));
            first->stopScan();
            ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
            first->waitForDatabaseWrites();
        }
        scan.holdAtEnd = false;
        scan.finished = false;
    }

    std::unique_ptr<test::QmlHarness> show(ScanViewModel& model, QVariantMap properties = {}) {
        properties.insert("viewModel", QVariant::fromValue(&model));
        auto harness = std::make_unique<test::QmlHarness>(QStringLiteral("ContentView.qml"), properties);
        EXPECT_TRUE(harness->isValid());
        return harness;
    }
    static ContentViewController* controllerOf(test::QmlHarness& harness) {
        return qobject_cast<ContentViewController*>(harness.root()->property("controller").value<QObject*>());
    }

    fs::path library;
    VideoAsset a;
    VideoAsset b;
    MatchGroup group;
};

TEST_F(ContentViewTest, ANewWindowOffersOnlyChoosingAFolderUntilOneIsAdded) {
    auto model = makeModel(false);
    auto harness = show(*model);
    EXPECT_FALSE(harness->isShown("folderName0"));
    EXPECT_TRUE(harness->isShown("sidebarChooseFolder"));
    EXPECT_EQ(harness->text("resultsLine"), "No matches");
    EXPECT_EQ(harness->text("startTitle"), "Choose a folder");
    EXPECT_EQ(harness->text("startLine"), "Pick a folder or drive. Nothing leaves this computer.");
    EXPECT_FALSE(harness->isEnabled("toolbarScan"));
    EXPECT_EQ(harness->text("toolbarScan"), "Start Scan");
    EXPECT_FALSE(harness->isShown("toolbarNewAnalysis"));
    EXPECT_FALSE(harness->isShown("toolbarStop"));
    EXPECT_TRUE(harness->isEnabled("toolbarAddedFiles"));
    EXPECT_TRUE(harness->isEnabled("toolbarSettings"));

    // A folder the store authorizes shows up at once.
    ASSERT_TRUE(harness->click("sidebarChooseFolder"));
    folders->add(library);
    folders->changed();
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("folderName0"); }));
    flush(); // laid out
    EXPECT_EQ(harness->text("folderName0"), "library");
    EXPECT_EQ(harness->text("startTitle"), "Ready to scan");
    EXPECT_EQ(harness->text("startLine"), "Start the local video proof scan.");
    EXPECT_TRUE(harness->isEnabled("toolbarScan"));
    EXPECT_EQ(harness->read("folderRemove0", "help").toString(), "Remove library");

    ASSERT_TRUE(harness->click("folderRemove0"));
    ASSERT_TRUE(test::waitUntil([&] { return model->authorizedFolders().empty(); }));
    flush();
    EXPECT_FALSE(harness->isShown("folderName0"));
    EXPECT_FALSE(harness->isEnabled("toolbarScan"));
    EXPECT_EQ(harness->text("startTitle"), "Choose a folder");
}

// The handle between the dark sidebar and the detail column is dark too, not the style's bright bar.
TEST_F(ContentViewTest, TheSplitHandleTakesTheThemesColour) {
    auto model = makeModel(false);
    auto harness = show(*model);
    flush();
    const QQuickItem* handle = harness->item("splitHandle");
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->isVisible());
    const QImage image = harness->window()->grabWindow();
    const QColor shown = image.pixelColor(handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint());
    EXPECT_LT(std::max({shown.redF(), shown.greenF(), shown.blueF()}), 0.2) << shown.name().toStdString();
}

// The sidebar stands at the edge a line starts from: at the left left to right, at the right right to
// left, with the detail column beside it and the handle between them; a window that changes
// direction moves it over.
TEST_F(ContentViewTest, TheSidebarStandsAtTheEdgeTheWindowReadsFrom) {
    auto model = makeModel(false);
    const auto harness = show(*model, {});
    harness->resize(QSize(1024, 768));
    for (const bool rightToLeft : {true, false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        harness->setRightToLeft(rightToLeft);
        flush();
        const QRectF sidebar = harness->sceneRect("sidebar");
        const QRectF handle = harness->sceneRect("splitHandle");
        const QRectF detail = harness->sceneRect("detail");
        ASSERT_GT(sidebar.width(), 0);
        ASSERT_GT(detail.width(), 0);
        const QRectF& start = rightToLeft ? detail : sidebar;
        const QRectF& end = rightToLeft ? sidebar : detail;
        EXPECT_NEAR(start.left(), 0, 0.5);
        EXPECT_NEAR(start.right(), handle.left(), 0.5);
        EXPECT_NEAR(handle.right(), end.left(), 0.5);
        EXPECT_NEAR(end.right(), 1024, 0.5);
    }
}

// A screen reader reads every text the start screen, the sidebar and the dashboard show; the
// dashboard's figures by label and value.
TEST_F(ContentViewTest, AScreenReaderReadsTheStartScreenTheSidebarAndTheDashboard) {
    auto model = makeModel(false);
    auto harness = show(*model);
    flush();
    const QStringList empty = test::accessibleNames(harness->window());
    for (const char* name : {"Choose a folder", "Pick a folder or drive. Nothing leaves this computer.", "Folders",
                             "Results", "No matches", "Choose Folder", "Start Scan"}) {
        EXPECT_TRUE(empty.contains(QString::fromUtf8(name))) << name << "\n" << empty.join("\n").toStdString();
    }

    folders->add(library);
    folders->changed();
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("folderName0"); }));
    flush();
    const QStringList ready = test::accessibleNames(harness->window());
    for (const char* name : {"Ready to scan", "Start the local video proof scan.", "library"}) {
        EXPECT_TRUE(ready.contains(QString::fromUtf8(name))) << name << "\n" << ready.join("\n").toStdString();
    }
    EXPECT_TRUE(std::any_of(ready.begin(), ready.end(), [](const QString& name) { return name.endsWith("/library"); }))
        << "the folder's path";

    scan.holdAtEnd = true;
    ASSERT_TRUE(harness->click("toolbarScan"));
    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0; }));
    // The reports reach the dashboard on the next beat.
    ASSERT_TRUE(test::waitUntil([&] { return model->progress().analyzedVideos == 2; }));
    flush();
    ASSERT_TRUE(harness->isShown("dashboardView"));
    const QStringList scanning = test::accessibleNames(harness->window());
    for (const char* name : {"Found: 2", "Groups: 0", "Checking metadata", "Scan progress", "Live guide"}) {
        EXPECT_TRUE(scanning.contains(QString::fromUtf8(name))) << name << "\n" << scanning.join("\n").toStdString();
    }
    EXPECT_TRUE(scanning.contains(harness->text("dashboardHeadline"))) << scanning.join("\n").toStdString();
    scan.release();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
}

TEST_F(ContentViewTest, TheToolbarFollowsAScanThroughPauseToResultsAndTheSidebarCollapsesOncePerResults) {
    folders->add(library);
    scan.holdAtEnd = true;
    auto model = makeModel(false);
    auto harness = show(*model);
    auto* controller = controllerOf(*harness);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->sidebarShown());

    ASSERT_TRUE(harness->click("toolbarScan"));
    ASSERT_TRUE(model->isScanning());
    EXPECT_TRUE(harness->isShown("dashboardView"));
    EXPECT_EQ(harness->text("toolbarScan"), "Pause Scan");
    EXPECT_EQ(harness->read("toolbarScan", "symbol").toString(), "pause.fill");
    EXPECT_TRUE(harness->isShown("toolbarStop"));
    EXPECT_EQ(harness->text("resultsLine"), "Scanning...");
    EXPECT_EQ(harness->text("guideMode"), "Live guide");

    ASSERT_TRUE(harness->click("toolbarScan")); // pause
    ASSERT_TRUE(test::waitUntil([&] { return model->isPaused(); }));
    EXPECT_EQ(harness->text("toolbarScan"), "Resume Scan");
    EXPECT_EQ(harness->read("toolbarScan", "symbol").toString(), "play.fill");
    EXPECT_EQ(harness->text("resultsLine"), "Paused");
    EXPECT_TRUE(harness->isShown("dashboardView"));
    EXPECT_EQ(harness->text("dashboardHeadline"), "Scan paused");
    EXPECT_EQ(harness->text("dashboardDetail"), "Press Resume Scan when you want to continue.");
    EXPECT_EQ(harness->text("radarCaption"), "paused");
    EXPECT_TRUE(harness->isShown("toolbarStop"));
    EXPECT_EQ(harness->text("guideTitle"), "Scan paused");

    ASSERT_TRUE(harness->click("toolbarScan")); // resume
    scan.release();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && model->groups()->size() == 1; }));
    flush();
    EXPECT_TRUE(harness->read("resultsLoader", "active").toBool());
    EXPECT_FALSE(harness->isShown("dashboardView"));
    EXPECT_TRUE(harness->isShown("searchField"));
    EXPECT_TRUE(harness->isShown("toolbarNewAnalysis"));
    EXPECT_FALSE(harness->isShown("toolbarStop"));
    // Results hide the sidebar once.
    EXPECT_FALSE(harness->isShown("sidebar"));
    EXPECT_TRUE(controller->didCollapseSidebarForResults());
    EXPECT_EQ(controller->resultsLine(), "1 group of matching videos");
    // The toolbar's search field searches the results screen.
    ASSERT_TRUE(harness->click("searchField"));
    ASSERT_TRUE(harness->type(QStringLiteral("b.mp4")));
    flush();
    auto* screen = harness->read("resultsLoader", "screen").value<QObject*>();
    ASSERT_NE(screen, nullptr);
    auto* results = screen->property("controller").value<QObject*>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->property("searchText").toString(), "b.mp4");

    // Reopened by hand, it stays open while results change but remain.
    ASSERT_TRUE(harness->click("sidebarToggle"));
    EXPECT_TRUE(harness->isShown("sidebar"));
    EXPECT_EQ(harness->text("resultsCount"), "1 group of matching videos");
    model->setGroups(std::make_shared<const std::vector<MatchGroup>>(std::vector<MatchGroup>{group}));
    flush();
    EXPECT_TRUE(harness->isShown("sidebar"));

    // A new analysis brings the start screen and the sidebar; the next results hide it again.
    ASSERT_TRUE(harness->click("sidebarNewAnalysis"));
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->empty(); }));
    flush();
    EXPECT_TRUE(harness->isShown("startView"));
    EXPECT_TRUE(harness->isShown("sidebar"));
    EXPECT_FALSE(harness->isShown("toolbarNewAnalysis"));
    scan.holdAtEnd = false;
    ASSERT_TRUE(harness->click("toolbarScan"));
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && model->groups()->size() == 1; }));
    flush();
    EXPECT_FALSE(harness->isShown("sidebar"));
}

TEST_F(ContentViewTest, WhileBusyTheScanControlsAreDisabledButStopAndTheWindowItemsAreNot) {
    folders->add(library);
    scan.holdAtEnd = true;
    auto model = makeModel(false);
    auto harness = show(*model);
    ASSERT_TRUE(harness->click("toolbarScan"));
    model->setIsPreparingTrashSelection(true);
    flush();
    EXPECT_FALSE(harness->isEnabled("toolbarScan"));
    EXPECT_FALSE(harness->isEnabled("toolbarChooseFolder"));
    EXPECT_TRUE(harness->isEnabled("toolbarStop"));
    EXPECT_TRUE(harness->isEnabled("toolbarAddedFiles"));
    EXPECT_TRUE(harness->isEnabled("toolbarSettings"));
    EXPECT_TRUE(harness->isEnabled("sidebarChooseFolder"));
    EXPECT_TRUE(harness->isEnabled("folderRemove0"));
    model->setIsPreparingTrashSelection(false);
    flush();
    EXPECT_TRUE(harness->isEnabled("toolbarScan"));
    ASSERT_TRUE(harness->click("toolbarStop"));
    ASSERT_TRUE(test::waitUntil([&] { return !model->isScanning(); }));
    scan.release();
    flush();
    // Stopping clears the completed state: back to the start screen.
    EXPECT_TRUE(harness->isShown("startView"));
}

TEST_F(ContentViewTest, TheErrorAlertOffersOkAndEveryCloseClearsTheError) {
    auto model = makeModel(false);
    auto harness = show(*model);
    EXPECT_FALSE(harness->isShown("alertTitle"));
    model->setErrorMessage(std::string("The disk is full."));
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("alertTitle"); }));
    flush(); // laid out
    EXPECT_EQ(harness->text("alertTitle"), "Scan issue");
    EXPECT_EQ(harness->text("alertMessage"), "The disk is full.");
    const int ok = static_cast<int>(ContentAlertButton::Action::ok);
    const int keep = static_cast<int>(ContentAlertButton::Action::keep);
    EXPECT_FALSE(harness->isShown(QStringLiteral("alertButton%1").arg(keep)));
    ASSERT_TRUE(harness->click(QStringLiteral("alertButton%1").arg(ok)));
    ASSERT_TRUE(test::waitUntil([&] { return !model->errorMessage().has_value(); }));
    EXPECT_FALSE(harness->isShown("alertTitle"));

    // Escape closes it too, and the error goes with it.
    model->setErrorMessage(std::string("Again."));
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("alertTitle"); }));
    ASSERT_TRUE(harness->pressKey(QStringLiteral("alert"), Qt::Key_Escape));
    ASSERT_TRUE(test::waitUntil([&] { return !model->errorMessage().has_value(); }));
}

// A file the desktop could not show: the alert shows its path selectable, and Copy Path puts it on
// the clipboard and closes the alert.
TEST_F(ContentViewTest, TheErrorAlertShowsAPathToCopy) {
    auto model = makeModel(false);
    auto harness = show(*model);
    const std::string path = "/media/clips/Trip 2024/move-receipt.json";
    model->setErrorMessage(std::string("No file manager on this desktop could show move-receipt.json. Its path is below."), path);
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("alertDetail"); }));
    flush();
    EXPECT_EQ(harness->text("alertDetail").toStdString(), path);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(harness->click(QStringLiteral("alertButton%1").arg(static_cast<int>(ContentAlertButton::Action::copyPath))));
    ASSERT_TRUE(test::waitUntil([&] { return !model->errorMessage().has_value(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);

    // An error without a path shows none.
    model->setErrorMessage(std::string("The disk is full."));
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("alertTitle"); }));
    flush();
    EXPECT_FALSE(harness->isShown("alertDetail"));
}

TEST_F(ContentViewTest, TheResumePromptWaitsForTheRestoreAndNotNowClearsTheOfferedRun) {
    ASSERT_NO_FATAL_FAILURE(leaveAnInterruptedScan());
    auto model = makeModel(false, ScanViewModelRole::windowSession, true);
    ASSERT_TRUE(model->recoverableScanRun().has_value());
    model->setIsRestoringLastAnalysis(true);
    auto harness = show(*model);
    EXPECT_TRUE(harness->isShown("archiveOverlay"));
    EXPECT_FALSE(harness->isShown("alertTitle"));

    model->setIsRestoringLastAnalysis(false);
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("alertTitle"); }));
    flush(); // laid out
    EXPECT_EQ(harness->text("alertTitle"), "Resume interrupted scan?");
    EXPECT_EQ(harness->text("alertMessage"), QString::fromStdString(model->recoverableScanRun()->resumeMessage()));
    using Action = ContentAlertButton::Action;
    const QStringList order{QStringLiteral("alertButton%1").arg(static_cast<int>(Action::resumeScan)),
                            QStringLiteral("alertButton%1").arg(static_cast<int>(Action::startOver)),
                            QStringLiteral("alertButton%1").arg(static_cast<int>(Action::notNow))};
    double lastX = -1;
    for (const QString& name : order) {
        QQuickItem* button = harness->item(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        const double x = button->mapToScene(QPointF(0, 0)).x();
        EXPECT_GT(x, lastX) << name.toStdString();
        lastX = x;
    }
    EXPECT_EQ(harness->text(order[0]), "Resume Scan");
    EXPECT_EQ(harness->text(order[1]), "Start Over");
    EXPECT_EQ(harness->text(order[2]), "Not Now");
    ASSERT_TRUE(harness->click(order[2]));
    ASSERT_TRUE(test::waitUntil([&] { return !model->recoverableScanRun().has_value(); }));
    EXPECT_FALSE(harness->isShown("alertTitle"));
    EXPECT_FALSE(model->isScanning());
}

TEST_F(ContentViewTest, ResumeScanStillFindsTheOfferedRun) {
    ASSERT_NO_FATAL_FAILURE(leaveAnInterruptedScan());
    auto model = makeModel(false, ScanViewModelRole::windowSession, true);
    auto harness = show(*model);
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("alertTitle"); }));
    flush(); // laid out
    const QString resume = QStringLiteral("alertButton%1").arg(static_cast<int>(ContentAlertButton::Action::resumeScan));
    EXPECT_EQ(harness->text(resume), "Resume Scan");
    ASSERT_TRUE(harness->click(resume));
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
    model->waitForDatabaseWrites();
    // Resumed under the same run (starting over would have abandoned it and opened a second one).
    SQLiteDatabase db(databasePath());
    EXPECT_EQ(test::rowsOf(db, "SELECT status FROM scan_runs"), std::vector<std::string>{"completed"});
}

// A scan stopped during its visual stage, resumed in a window whose reports arrive one by one: the
// radar never falls back from the checkpoint to a new start, and the headline never says "Finding
// videos" again.
TEST_F(ContentViewTest, AResumedScansRadarAndHeadlineNeverGoBackToANewStart) {
    folders->add(library);
    ScanProgress checkpoint = countedProgress(2);
    checkpoint.phase = ScanPhase::findDuplicates;
    storeInterruptedRun(library, {a.url, b.url}, ScanPhase::findDuplicates, checkpoint);
    ScanProgress finding = countedProgress(0);
    finding.discoveredVideos = 0;
    finding.currentFile = "Finding videos";
    ScanProgress pool = countedProgress(2);
    pool.phase = ScanPhase::findDuplicates;
    pool.exactPrefilterVideos = 2;
    pool.exactPrefilteredVideos = 1;
    scan.events = {ScanEvent{ScanEvent::PhaseStarted{ScanPhase::indexLibrary, finding}},
                   ScanEvent{ScanEvent::Discovered{{a.url, b.url}, countedProgress(0)}},
                   ScanEvent{ScanEvent::MetadataChecked{a, countedProgress(1)}},
                   ScanEvent{ScanEvent::MetadataChecked{b, countedProgress(2)}},
                   ScanEvent{ScanEvent::PhaseStarted{ScanPhase::findDuplicates, pool}}};
    scan.result.progress.currentFile = "Built duplicate groups";
    auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, true, databasePath(),
                                                 stepwiseEnvironment(false));
    ASSERT_TRUE(model->recoverableScanRun().has_value());
    auto harness = show(*model);

    struct Shown {
        double radar;
        QString headline;
    };
    std::vector<Shown> shown;
    // After the window's own handling of each change: the bindings have taken the new value.
    QObject::connect(model.get(), &ScanViewModel::progressChanged, [&] {
        if (!model->isScanning() || !harness->isShown("dashboardView")) return;
        shown.push_back({harness->read("radar", "progress").toDouble(), harness->text("dashboardHeadline")});
    });
    model->resumeRecoverableScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));

    ASSERT_GE(shown.size(), 2U);
    EXPECT_DOUBLE_EQ(shown.front().radar, 0.25);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].radar, shown[i - 1].radar) << shown[i].headline.toStdString();
        EXPECT_NE(shown[i].headline.toStdString(), "Finding videos");
    }
    // The prefilter's report, past the checkpoint, moved it on.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& s) { return std::abs(s.radar - 0.29) < 1e-9; }));
}

TEST_F(ContentViewTest, OverlaysPreferRestoreThenImportThenTheDropOverlay) {
    auto model = makeModel(false);
    auto harness = show(*model);
    auto* controller = controllerOf(*harness);
    controller->setDropTargeted(true);
    flush();
    EXPECT_TRUE(harness->isShown("dropOverlay"));
    EXPECT_EQ(harness->text("dropCaption"), "Drop folder to scan");
    model->setIsImportingScanArchive(true);
    model->setScanArchiveImportProgress(0.5);
    flush();
    EXPECT_FALSE(harness->isShown("dropOverlay"));
    EXPECT_TRUE(harness->isShown("archiveOverlay"));
    EXPECT_EQ(harness->text("archiveOverlayTitle"), "Loading analysis");
    EXPECT_TRUE(harness->isShown("archiveOverlayCancel")) << "an import can be cancelled";
    model->setIsRestoringLastAnalysis(true);
    flush();
    EXPECT_EQ(harness->text("archiveOverlayTitle"), "Restoring last analysis");
    EXPECT_FALSE(harness->isShown("archiveOverlayCancel")) << "a restore runs to its end";
    model->setIsRestoringLastAnalysis(false);
    model->setIsImportingScanArchive(false);
    flush();
    EXPECT_FALSE(harness->isShown("archiveOverlay"));
    EXPECT_TRUE(harness->isShown("dropOverlay"));
    controller->setDropTargeted(false);
    flush();
    EXPECT_FALSE(harness->isShown("dropOverlay"));
}

// A scan archive whose result held one same-video pair, exported and loaded back: the pair's claim
// is left out, and the screen says it is not confirmed yet, under a question mark, never that a
// scan found no duplicates; Start Scan is there to check it.
TEST_F(ContentViewTest, ALoadedArchiveWithAnUnconfirmedPairSaysSoAndOffersTheScan) {
    folders->add(library);
    std::vector<VideoAsset> pair;
    auto model = makeModel(false);
    for (const auto& [name, text] : {std::pair{"bars.mp4", "bars at full size"}, {"bars_small.mp4", "bars, half size"}}) {
        std::ofstream(library / name) << text;
        pair.push_back(test::AssetBuilder(name, (library / name).string()).size(static_cast<std::int64_t>(std::strlen(text))));
        model->libraryStore().save(pair.back(), std::nullopt);
    }
    scan.events.clear();
    scan.result = {};
    scan.result.assets = pair;
    scan.result.decisions = {test::decision(pair[0].id, pair[1].id, MatchKind::same)};
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(pair, scan.result.decisions);
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isScanning(); }));
    ASSERT_EQ(model->groups()->size(), 1u);

    const fs::path archive = dir.path() / "bars.veradon-scan.json";
    bool exported = false;
    dialogs->fileAnswers.push_back(FileURL(archive.string()));
    model->exportScanArchive([&](std::optional<FileURL> url, std::exception_ptr) { exported = url.has_value(); });
    ASSERT_TRUE(test::waitUntil([&] { return !model->isExportingScanArchive(); }));
    ASSERT_TRUE(exported);
    bool loaded = false;
    dialogs->fileAnswers.push_back(FileURL(archive.string()));
    model->importScanArchive([&](std::optional<ScanArchiveImportSummary> summary, std::exception_ptr) {
        loaded = summary && summary->restoredResultAssets == 2;
    });
    ASSERT_TRUE(test::waitUntil([&] { return !model->isImportingScanArchive(); }));
    ASSERT_TRUE(loaded);

    auto harness = show(*model);
    flush();
    EXPECT_TRUE(harness->isShown("noResultsView"));
    EXPECT_EQ(harness->text("noResultsTitle"), "Matches not confirmed yet");
    EXPECT_EQ(harness->text("noResultsMessage"),
              "1 match from the archive is not confirmed yet: Start Scan to check it.");
    EXPECT_EQ(harness->read("noResultsSymbol", "name").toString(), "questionmark.circle");
    EXPECT_EQ(harness->read("noResultsMetric1", "value").toString(), "1");
    EXPECT_EQ(harness->text("resultsLine"), "Matches not confirmed yet");
    EXPECT_TRUE(harness->isEnabled("toolbarScan"));
    EXPECT_EQ(harness->text("toolbarScan"), "Start Scan");
}

TEST_F(ContentViewTest, ADropOfALocalFolderAddsItAndAWebLinkDoesNothing) {
    SharedAppContainer::userDefaults().set(settingsKeys::autoStartDroppedFolders, false);
    auto model = makeModel(false);
    auto harness = show(*model);
    QQuickWindow* window = harness->window();
    const QPoint centre(window->width() / 2, window->height() / 2);
    const auto drag = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        flush();
        const bool overlayShown = harness->isShown("dropOverlay");
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        flush();
        return overlayShown;
    };
    EXPECT_TRUE(drag({QUrl(QStringLiteral("https://example.com/videos/"))}));
    EXPECT_FALSE(harness->isShown("dropOverlay"));
    EXPECT_TRUE(model->authorizedFolders().empty());

    EXPECT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(library.string()))}));
    EXPECT_FALSE(harness->isShown("dropOverlay"));
    ASSERT_EQ(model->authorizedFolders().size(), 1U);
    EXPECT_EQ(model->authorizedFolders().front().displayName, "library");
    flush();
    EXPECT_TRUE(harness->isShown("folderName0"));
}

TEST_F(ContentViewTest, TheGuideTicksOnlyWhileLiveAndTheRadarOnlyWhileAnimated) {
    folders->add(library);
    scan.holdAtEnd = true;
    auto model = makeModel(false);
    ScanGuideController guide;
    guide.setReduceMotion(false);
    double now = 818000000.0;
    guide.setClock([&] { return now; });
    guide.setModel(model.get());
    EXPECT_FALSE(guide.isTicking()); // idle
    EXPECT_EQ(guide.time(), 0);
    model->startScan();
    EXPECT_TRUE(guide.isTicking());
    EXPECT_EQ(guide.time(), now);
    model->toggleScanPlayback();
    ASSERT_TRUE(test::waitUntil([&] { return model->isPaused(); }));
    EXPECT_FALSE(guide.isTicking());
    EXPECT_EQ(guide.time(), 0);
    model->toggleScanPlayback();
    EXPECT_TRUE(guide.isTicking());
    guide.setReduceMotion(true);
    EXPECT_FALSE(guide.isTicking());
    EXPECT_EQ(guide.title(), "Find every video"); // the active stage while indexing
    // The three activity bars stand at their time-0 opacities.
    const auto opacities = guide.slotOpacities();
    ASSERT_EQ(opacities.size(), 3);
    EXPECT_DOUBLE_EQ(opacities[1].toDouble(), scan_guide::slotOpacity(1, 0));
    EXPECT_DOUBLE_EQ(guide.bandOpacity(), 0.90);
    model->stopScan();
    scan.release();

    VideoRadarItem radar;
    radar.setReduceMotion(false);
    radar.setPaused(false);
    EXPECT_TRUE(radar.isTicking());
    radar.setPaused(true);
    EXPECT_FALSE(radar.isTicking());
    EXPECT_EQ(radar.time(), 0);
    radar.setPaused(false);
    radar.setReduceMotion(true);
    EXPECT_FALSE(radar.isTicking());
}

// Whether the text item (or the text drawn inside a box of one) is cut: elided or past its lines.
bool isCut(const QQuickItem& text) {
    if (text.property("truncated").toBool()) return true;
    const auto children = text.childItems();
    return std::any_of(children.begin(), children.end(),
                       [](const QQuickItem* child) { return child->isVisible() && child->property("truncated").toBool(); });
}

// The guide's texts wrap whole, at word boundaries, at every width the sidebar takes (its least, the
// width it starts at in a 1024-wide window, its most): no message the guide shows in turn is cut, and
// the card keeps its height from one message to the next.
TEST_F(ContentViewTest, TheGuidesMessagesShowWholeAtEveryWidthOfTheSidebar) {
    auto model = makeModel(false);
    test::QmlHarness harness(QStringLiteral("ScanSidebarGuide.qml"), {{"viewModel", QVariant::fromValue(model.get())}});
    ASSERT_TRUE(harness.isValid());
    const auto messages = scan_guide::everyMessage();
    ASSERT_EQ(messages.size(), 7U);
    for (const int sidebar : {240, 280, 320}) {
        // The card stands in the sidebar with margins of 14 on each side.
        harness.resize(QSize(sidebar - 28, 900));
        const double height = harness.root()->property("implicitHeight").toDouble();
        QQuickItem* caption = harness.item(QStringLiteral("guideRailCaption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_FALSE(isCut(*caption)) << "the rail's caption at a sidebar " << sidebar << " wide";
        for (const auto& message : messages) {
            for (const auto& [name, text] : {std::pair{"guideTitle", message.title}, std::pair{"guideDetail", message.detail},
                                             std::pair{"guideTip", message.tip}}) {
                QQuickItem* box = harness.item(QString::fromLatin1(name));
                ASSERT_NE(box, nullptr) << name;
                box->setProperty("text", QString::fromStdString(text));
                test::QmlHarness::settle();
                EXPECT_FALSE(isCut(*box)) << "at a sidebar " << sidebar << " wide: " << text;
            }
            EXPECT_EQ(harness.root()->property("implicitHeight").toDouble(), height) << "at a sidebar " << sidebar << " wide, for "
                                                                                     << message.title;
        }
    }
}

// While a scan runs, the window draws on the shared beat and at no other time: the progress, the
// radar and the guide step on it together, and nothing on the scanning screen (a busy indicator, an
// animation, a bar that moves on its own) draws frames of its own between beats. One of them would
// draw dozens of frames in the beats counted here.
TEST_F(ContentViewTest, WhileAScanRunsTheWindowDrawsOnlyOnTheBeat) {
    folders->add(library);
    scan.holdAtEnd = true;
    auto model = makeModel(false);
    auto harness = show(*model);
    ASSERT_FALSE(controllerOf(*harness)->reduceMotion()); // the radar and the guide move
    model->startScan(); // not a click: the pointer would rest on the button and show its tooltip
    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0; }));
    ASSERT_TRUE(test::waitUntil([&] { return model->progress().analyzedVideos == 2; }));
    flush();
    ASSERT_TRUE(harness->isShown("dashboardView"));
    ASSERT_TRUE(AnimationBeat::shared().isRunning());

    int beats = 0;
    int frames = 0;
    const auto beating = QObject::connect(&AnimationBeat::shared(), &AnimationBeat::beat, [&] { ++beats; });
    const auto drawing = QObject::connect(harness->window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    ASSERT_TRUE(test::waitUntil([&] { return beats >= 6; }));
    QObject::disconnect(beating);
    QObject::disconnect(drawing);
    // A frame asked for just before the first beat counted may be drawn after it.
    EXPECT_LE(frames, beats + 1);
    EXPECT_GT(frames, 0) << "the radar and the guide never stepped";

    scan.release();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
}

// A scan publishes its progress a few times a second. An animated radar draws a new share with its
// next step (its sweep moves then anyway), not once more in between; a still radar (paused, or
// under reduce motion) draws it at once.
TEST(VideoRadarDrawingTest, AnAnimatedRadarDrawsANewShareWithItsNextStepAndAStillOneAtOnce) {
    test::guiApplication();
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "still");
        QQuickWindow window;
        window.resize(310, 180);
        auto* radar = new VideoRadarItem(window.contentItem());
        radar->setSize(QSizeF(310, 180));
        radar->setClock([] { return 100.0; }); // each step draws the same moment again
        radar->setReduceMotion(false);
        radar->setPaused(true);
        radar->setPaused(!animated); // an animated radar's time from the clock above
        radar->setRefreshInterval(3600); // no step before the test lets one come
        radar->setProgress(0.1);
        window.show();
        const QImage before = window.grabWindow();
        radar->setProgress(0.6);
        const QImage after = window.grabWindow();
        EXPECT_EQ(after == before, animated);
        if (!animated) continue;
        radar->setRefreshInterval(0.02); // the next step draws the new share
        EXPECT_TRUE(test::waitUntil([&] { return window.grabWindow() != before; }));
    }
}

// The symbols the main window's presenters hand to the views (the QML literals are checked by the
// foundation's test) all have a bundled icon.
TEST(MainWindowSymbolsTest, EverySymbolTheMainWindowPresentersNameHasABundledIcon) {
    test::guiApplication();
    std::set<std::string> names;
    for (const auto& message : scan_guide::scanTimeline()) names.insert(message.systemImage);
    names.insert(scan_guide::pausedMessage(ScanProgress{}).systemImage);
    for (const auto topic : help_topic::allCases) names.insert(std::string(help_topic::systemImage(topic)));
    for (const bool paused : {false, true}) {
        names.insert(ScanDashboardContent::make(ScanProgress{}, 0, paused).radarSymbol);
        ContentViewState state;
        state.isScanning = true;
        state.isPaused = paused;
        names.insert(content_view::scanButtonSystemImage(state));
    }
    EXPECT_GE(names.size(), 15U);
    for (const auto& name : names) {
        EXPECT_TRUE(QFile::exists(SymbolImageProvider::resourcePath(QString::fromStdString(name))))
            << "no bundled icon for the symbol \"" << name << "\"";
    }
}

// The radar drawn for a known time and progress: the progress ring starts at the top and runs
// clockwise, at least 6 %; the sweep points right at time 0.
TEST(VideoRadarPaintingTest, TheProgressRingAndSweepAreWhereTheyBelong) {
    test::guiApplication();
    const QSize size(620, 360);
    const auto paint = [&](double time, double progress) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintVideoRadar(painter, size, time, progress);
        painter.end();
        return image;
    };
    const double r = 0.38 * 360;
    const QPointF m(310, 180);
    const auto at = [&](double degrees, double radius) {
        const double angle = degrees * std::numbers::pi / 180;
        return QPoint(int(std::lround(m.x() + radius * std::cos(angle))), int(std::lround(m.y() + radius * std::sin(angle))));
    };
    const auto isGreen = [](QColor c) { return c.alpha() > 200 && c.green() > 180 && c.red() < 120 && c.blue() < 160; };
    const double ring = 1.18 * r;

    const QImage half = paint(0, 0.5);
    EXPECT_TRUE(isGreen(half.pixelColor(at(-90, ring)))) << "top";
    EXPECT_TRUE(isGreen(half.pixelColor(at(0, ring)))) << "right, a quarter in";
    EXPECT_TRUE(isGreen(half.pixelColor(at(60, ring)))) << "just before the end";
    EXPECT_FALSE(isGreen(half.pixelColor(at(120, ring)))) << "past the end";
    EXPECT_FALSE(isGreen(half.pixelColor(at(180, ring)))) << "left";
    EXPECT_FALSE(isGreen(half.pixelColor(at(-120, ring)))) << "before the top";

    const QImage none = paint(0, 0);
    EXPECT_TRUE(isGreen(none.pixelColor(at(-80, ring)))) << "a 6 % arc";
    EXPECT_FALSE(isGreen(none.pixelColor(at(-50, ring))));

    const QImage full = paint(0, 1.2);
    for (const double degrees : {-90.0, 0.0, 90.0, 180.0}) EXPECT_TRUE(isGreen(full.pixelColor(at(degrees, ring)))) << degrees;

    // At time 0 the sweep (cyan, faint) covers the right, not the left.
    const QColor right = half.pixelColor(at(-10, 1.05 * r));
    const QColor left = half.pixelColor(at(180, 1.05 * r));
    EXPECT_GT(right.alpha(), 0);
    EXPECT_GT(right.blue(), right.red());
    EXPECT_EQ(left.alpha(), 0);
}

TEST_F(ContentViewTest, TheHelpWindowListsItsTopicsAndShowsTheChosenOnesSections) {
    test::QmlHarness harness(QStringLiteral("HelpGuideView.qml"), {}, QSize(1000, 700));
    ASSERT_TRUE(harness.isValid());
    EXPECT_EQ(harness.text("helpSidebarTitle"), "Help");
    EXPECT_EQ(harness.text("helpDetailTitle"), "Quick Start");
    EXPECT_EQ(harness.text("helpSectionTitle0"), "The safe path");
    EXPECT_FALSE(harness.isShown("helpSectionTitle1"));
    for (const char* topic : {"quickStart", "results", "safeSelect", "protectedFolders", "orderingSearch", "moveToTrash",
                              "troubleshooting", "glossary"}) {
        EXPECT_TRUE(harness.isShown(QStringLiteral("helpTopic_") + topic)) << topic;
    }
    ASSERT_TRUE(harness.click("helpTopic_results"));
    EXPECT_EQ(harness.text("helpDetailTitle"), "Reading Results");
    EXPECT_EQ(harness.text("helpSectionTitle0"), "The four result views");
    EXPECT_EQ(harness.text("helpSectionTitle1"), "Proof Inspector");
    EXPECT_TRUE(harness.isShown("helpBullets0"));
    EXPECT_FALSE(harness.isShown("helpBullets1"));
    ASSERT_TRUE(harness.click("helpTopic_glossary"));
    EXPECT_EQ(harness.text("helpTopicHeader"), "Glossary");
    EXPECT_EQ(harness.text("helpSectionTitle0"), "Terms");
    EXPECT_TRUE(harness.isShown("helpBullets0"));
}

// A window of a new launch restores the last completed analysis when it is shown, and the results
// hide the sidebar as they arrive; a window not asked to restore shows the start screen.
class ContentViewRestoreTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ScanViewModel::waitForLastAnalysisWrites();
        fs::remove_all(ScanViewModel::lastCompletedAnalysisURL());
        const fs::path root = dir.path() / "library";
        folders->add(root);
        for (const char* name : {"a.mp4", "b.mp4"}) dir.write(std::string("library/") + name, name);
        scan.result.assets = {test::AssetBuilder("a", (root / "a.mp4").string()).size(100),
                              test::AssetBuilder("b", (root / "b.mp4").string()).size(90)};
        for (auto& asset : scan.result.assets) {
            asset.exactHash = "same bytes";
            asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        }
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        scan.result.progress.discoveredVideos = scan.result.progress.analyzedVideos = 2;
        scan.result.progress.phase = ScanPhase::verifyMatches;
        auto first = makeModel(false);
        first->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return first->hasCompletedScan() && !first->isPreparingResultViews(); }));
        ScanViewModel::waitForLastAnalysisWrites();
    }
    void TearDown() override {
        BackgroundActivity::waitForIdle(test::kPatience);
        ScanViewModel::waitForLastAnalysisWrites();
        fs::remove_all(ScanViewModel::lastCompletedAnalysisURL());
        ViewTest::TearDown();
    }
};

TEST_F(ContentViewRestoreTest, TheFirstWindowRestoresTheLastAnalysisAndOthersDoNot) {
    {
        auto model = makeModel(false);
        test::QmlHarness harness(QStringLiteral("ContentView.qml"), {{"viewModel", QVariant::fromValue(model.get())}});
        ASSERT_TRUE(harness.isValid());
        test::spin(std::chrono::milliseconds(300));
        EXPECT_FALSE(model->isRestoringLastAnalysis());
        EXPECT_TRUE(model->groups()->empty());
        EXPECT_TRUE(harness.isShown("startView"));
    }
    auto model = makeModel(false);
    test::QmlHarness harness(QStringLiteral("ContentView.qml"),
                             {{"viewModel", QVariant::fromValue(model.get())}, {"restoresLastAnalysis", true}});
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 1 && !model->isRestoringLastAnalysis(); }));
    flush();
    EXPECT_TRUE(harness.read("resultsLoader", "active").toBool());
    EXPECT_FALSE(harness.isShown("sidebar"));
    EXPECT_FALSE(harness.isShown("archiveOverlay"));
}

// The first window of a launch after a crash that interrupted a folder merge: the merge is undone
// before the user works in the folders, and an alert says what stayed where.
class ContentViewLaunchTest : public test::ViewTest {};

TEST_F(ContentViewLaunchTest, TheFirstWindowUndoesAnInterruptedMergeAndSaysWhatStayedWhere) {
    dir.write("Import/batch/one.mov", "one");
    dir.write("Import/batch/two.mov", "two");
    dir.write("Archive/keep.mov", "kept");
    const fs::path journals = FolderComparisonService().journalDirectory();
    {
        // The real merge, killed right before the Trash would take "Import".
        test::ChildProcess child(test::helperProgram("veradon-merge-child"),
                                 {(dir / "Import").string(), (dir / "Archive").string(), journals.string(), "trashing"});
        ASSERT_EQ(child.readLine(), "trashing");
        ::kill(child.pid(), SIGKILL);
        ASSERT_EQ(child.wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(fs::exists(dir / "Archive/batch/one.mov"));
    // Since the crash the user saved a clip into the moved folder and deleted a source copy.
    dir.write("Archive/batch/mine.mov", "mine");
    fs::remove(dir / "Import/batch/two.mov");

    auto model = makeModel(false);
    test::QmlHarness harness(QStringLiteral("ContentView.qml"),
                             {{"viewModel", QVariant::fromValue(model.get())}, {"restoresLastAnalysis", true}});
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("alertTitle"); }));
    flush();
    EXPECT_EQ(harness.text("alertTitle"), "Interrupted folder merge");
    const std::string archive = fs::canonical(dir / "Archive").string();
    EXPECT_EQ(harness.text("alertMessage").toStdString(),
              "A merge of " + fs::canonical(dir / "Import").string() + " into " + archive +
                  " was interrupted. Veradon undid what it could and deleted nothing else.\nLeft in " + archive +
                  " because they were added since the merge: batch/mine.mov\nLeft in " + archive + " because " +
                  fs::canonical(dir / "Import").string() + " no longer holds their originals: batch/two.mov");
    EXPECT_EQ(test::readFile(dir / "Archive/batch/mine.mov"), "mine");
    EXPECT_EQ(test::readFile(dir / "Archive/batch/two.mov"), "two");
    EXPECT_FALSE(fs::exists(dir / "Archive/batch/one.mov")) << "the merge's own copy; Import still has it";
    EXPECT_EQ(test::readFile(dir / "Import/batch/one.mov"), "one");
    EXPECT_TRUE(MergeJournalStore(journals).journalFiles().empty());

    ASSERT_TRUE(harness.click(QStringLiteral("alertButton%1").arg(static_cast<int>(ContentAlertButton::Action::ok))));
    ASSERT_TRUE(test::waitUntil([&] { return !model->mergeRecoveryMessage().has_value(); }));
    EXPECT_FALSE(harness.isShown("alertTitle"));
}

// The whole path over the real scan pipeline and generated clips: the start screen, the dashboard,
// then results for a library with a copy, and the no-results screen for one without.
class ContentViewClipsTest : public test::ViewTest {};

TEST_F(ContentViewClipsTest, ARealScanGoesFromStartToDashboardToResultsOrNoResults) {
    VERADON_REQUIRE_FFMPEG();
    const fs::path withCopy = dir.path() / "with copy";
    const fs::path single = dir.path() / "single";
    fs::create_directories(withCopy);
    fs::create_directories(single);
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    ASSERT_TRUE(test::makeClip(withCopy / "a.mp4", "testsrc2=size=320x240:rate=25:duration=3", h264));
    fs::copy_file(withCopy / "a.mp4", withCopy / "a-copy.mp4");
    ASSERT_TRUE(test::makeClip(single / "b.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    folders->add(withCopy);
    auto env = environment(false);
    env.scanRunner = nullptr; // the scan pipeline
    ScanViewModel model(ScanViewModelRole::windowSession, false, databasePath(), env);
    test::QmlHarness harness(QStringLiteral("ContentView.qml"), {{"viewModel", QVariant::fromValue(&model)}});
    ASSERT_TRUE(harness.isValid());
    EXPECT_TRUE(harness.isShown("startView"));

    // Started and paused in the same turn, so that the short scan holds on the dashboard.
    model.startScan();
    model.toggleScanPlayback();
    flush();
    EXPECT_TRUE(harness.isShown("dashboardView"));
    EXPECT_TRUE(harness.isShown("radar"));
    EXPECT_EQ(harness.text("toolbarScan"), "Resume Scan");
    ASSERT_TRUE(harness.click("toolbarScan"));
    ASSERT_TRUE(test::waitUntil([&] { return model.hasCompletedScan(); }, std::chrono::seconds(120)));
    flush();
    EXPECT_TRUE(harness.read("resultsLoader", "active").toBool());
    EXPECT_FALSE(harness.isShown("dashboardView"));

    ASSERT_TRUE(harness.click("toolbarNewAnalysis"));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("startView"); }));
    ASSERT_TRUE(harness.click("folderRemove0"));
    folders->add(single);
    folders->changed();
    ASSERT_TRUE(test::waitUntil([&] { return harness.isEnabled("toolbarScan"); }));
    ASSERT_TRUE(harness.click("toolbarScan"));
    ASSERT_TRUE(test::waitUntil([&] { return model.hasCompletedScan() && !model.isScanning(); }, std::chrono::seconds(120)));
    flush();
    EXPECT_TRUE(harness.isShown("noResultsView"));
    EXPECT_EQ(harness.text("noResultsTitle"), "No duplicate videos found");
    EXPECT_EQ(harness.text("resultsLine"), "No duplicate videos found");
    EXPECT_EQ(harness.read("noResultsMetric0", "value").toString(), "1");
    EXPECT_EQ(harness.read("noResultsMetric1", "value").toString(), "0");
    EXPECT_FALSE(harness.isShown("noResultsWarningRow"));
}

// A folder and a file whose names are not valid UTF-8 are left out of the scan, and the screen
// after it says how many and why, until the next analysis.
TEST_F(ContentViewClipsTest, TheScreenAfterAScanSaysHowManyItemsWereLeftOutForTheirNames) {
    VERADON_REQUIRE_FFMPEG();
    const fs::path library = dir.path() / "library";
    const fs::path latin1 = library / "Urlaub M\xfc" "nchen";
    fs::create_directories(latin1);
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    ASSERT_TRUE(test::makeClip(latin1 / "a.mp4", "testsrc2=size=320x240:rate=25:duration=3", h264));
    fs::copy_file(latin1 / "a.mp4", latin1 / "b.mp4");
    ASSERT_TRUE(test::makeClip(library / "Cafe.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    fs::copy_file(library / "Cafe.mp4", library / "Caf\xe9.mp4");
    folders->add(library);
    auto env = environment(false);
    env.scanRunner = nullptr; // the scan pipeline
    ScanViewModel model(ScanViewModelRole::windowSession, false, databasePath(), env);
    test::QmlHarness harness(QStringLiteral("ContentView.qml"), {{"viewModel", QVariant::fromValue(&model)}});
    ASSERT_TRUE(harness.isValid());

    model.startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model.hasCompletedScan() && !model.isScanning(); }, std::chrono::seconds(120)));
    flush();
    EXPECT_TRUE(harness.isShown("noResultsView"));
    EXPECT_EQ(harness.read("noResultsMetric0", "value").toString(), "1");
    EXPECT_TRUE(harness.isShown("noResultsWarningRow"));
    EXPECT_EQ(harness.text("noResultsWarning"), "2 files or folders were not scanned because their names are not valid "
                                                "UTF-8. Rename them to scan them and everything in them.");

    // A new analysis starts without it.
    ASSERT_TRUE(harness.click("toolbarNewAnalysis"));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("startView"); }));
    EXPECT_EQ(model.scanWarning(), "");
}

} // namespace
} // namespace veradon
