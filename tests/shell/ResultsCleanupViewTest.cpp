#include <gtest/gtest.h>

#include <set>

#include <QSignalSpy>
#include <QTest>

#include "app/models/ProjectionGroupListModel.hpp"
#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/results/TrashAlertButton.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"
#include "shell/ViewTest.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The results screen over a real scan of generated clips: "local/" and "remote/" each hold a copy of
// a clip kept in "keep/". The Trash of the tests takes the local copies and is unavailable for
// the remote ones.
class ResultsCleanupViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        VERADON_REQUIRE_FFMPEG();
        library = dir.path() / "library";
        for (const char* folder : {"keep", "local", "remote"}) fs::create_directories(library / folder);
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        ASSERT_TRUE(test::makeClip(library / "keep" / "sunrise.mp4", "testsrc2=size=160x120:rate=25:duration=2", h264));
        ASSERT_TRUE(test::makeClip(library / "keep" / "harbour.mp4", "mandelbrot=size=160x120:rate=25",
                                   {"-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        fs::copy_file(library / "keep" / "sunrise.mp4", library / "local" / "sunrise.mp4");
        fs::copy_file(library / "keep" / "harbour.mp4", library / "remote" / "harbour.mp4");
        folders->add(library);
        trashItem = [](const FileURL& url) -> std::optional<FileURL> {
            if (url.path().find("/remote/") != std::string::npos) throw TrashOperationError("Trash unavailable", 15, true);
            FreedesktopTrash::moveToTrash(url.fsPath());
            return std::nullopt;
        };
        SharedAppContainer::userDefaults().remove(settingsKeys::confirmBeforeTrash);
    }
    void TearDown() override {
        harness.reset();
        model.reset();
        SharedAppContainer::userDefaults().remove(settingsKeys::confirmBeforeTrash);
        ViewTest::TearDown();
    }

    // Scans the library with the real pipeline and shows the results screen, alone or (`inWindow`)
    // in a main window's content, which hosts the cleanup report.
    void showResults(bool confirmBeforeTrash, bool inWindow = false) {
        SharedAppContainer::userDefaults().set(settingsKeys::confirmBeforeTrash, confirmBeforeTrash);
        auto env = environment();
        env.scanRunner = nullptr;
        model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
        ASSERT_EQ(model->groups()->size(), 2U);
        harness = std::make_unique<test::QmlHarness>(
            inWindow ? QStringLiteral("ContentView.qml") : QStringLiteral("ResultsCleanupView.qml"),
            QVariantMap{{"viewModel", QVariant::fromValue(model.get())}}, QSize(1400, 860));
        ASSERT_TRUE(harness->isValid());
        QObject* screen = harness->root();
        if (inWindow) {
            ASSERT_TRUE(test::waitUntil([&] { return (screen = harness->find(QStringLiteral("contentResults"))) != nullptr; }));
        }
        controller = screen->property("controller").value<ResultsCleanupController*>();
        ASSERT_NE(controller, nullptr);
        if (inWindow) {
            reports = harness->root()->property("reportController").value<CleanupReportController*>();
            ASSERT_NE(reports, nullptr);
            reports->setFileManagerActions({[this](const std::string& path) { openedFolders.push_back(path); },
                                            [this](const std::string& path) { revealed.push_back(path); }});
        }
        settled();
        // The copies in keep/ stay (a keeper's check box is disabled, so the tests select the others).
        for (const auto& asset : *model->allAssets()) {
            if (asset.url.path().starts_with((library / "keep").string() + "/")) model->makeKeeper(asset);
        }
        settled();
        // The scan proposes the first group's copies; each test makes its own selection.
        controller->clearCleanupSelection();
        settled();
    }
    // Waits until no projection, result state or cleanup work is pending.
    void settled() {
        ASSERT_TRUE(test::waitUntil([&] {
            return !controller->isPreparingProjection() && !model->isPreparingResultViews() &&
                   !model->isCleanupOperationInProgress();
        }));
        test::QmlHarness::settle();
    }
    std::string assetID(const std::string& relativePath) const {
        const std::string path = (library / relativePath).string();
        for (const auto& asset : *model->allAssets()) {
            if (asset.url.path() == path) return asset.id;
        }
        ADD_FAILURE() << "no asset for " << path;
        return {};
    }
    // Checks a copy in the file list, as the user does.
    void check(const std::string& relativePath) {
        ASSERT_TRUE(harness->click(QString::fromStdString("select_" + assetID(relativePath))));
        settled();
    }
    static bool inTrash(const std::string& name) { return fs::exists(containerPaths::homeTrash() / "files" / name); }

    fs::path library;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<test::QmlHarness> harness;
    ResultsCleanupController* controller = nullptr;
    CleanupReportController* reports = nullptr; // in a window only
    std::vector<std::string> openedFolders;
    std::vector<std::string> revealed;
};

// A scan that left a folder out for its name says so above the lists; one that left nothing out
// shows no such row.
TEST_F(ResultsCleanupViewTest, AScanThatLeftOutAFolderForItsNameSaysSoAboveTheLists) {
    const fs::path latin1 = library / "Urlaub M\xfc" "nchen";
    fs::create_directories(latin1);
    fs::copy_file(library / "keep" / "sunrise.mp4", latin1 / "sunrise.mp4");
    showResults(false);
    EXPECT_TRUE(harness->isShown("scanWarning"));
    EXPECT_EQ(harness->text("scanWarningText"), "1 file or folder was not scanned because its name is not valid UTF-8. "
                                                "Rename it to scan it and everything in it.");
    EXPECT_TRUE(harness->text("headerSummary").startsWith(QStringLiteral("2 groups · 4 videos · ")));
}

TEST_F(ResultsCleanupViewTest, TheSummaryFollowsTheSearchAndTheArrangementsFollowTheWidth) {
    showResults(true);
    EXPECT_FALSE(harness->isShown("scanWarning"));
    EXPECT_TRUE(harness->text("headerSummary").startsWith(QStringLiteral("2 groups · 4 videos · Up to ")));
    const auto builds = controller->projectionBuildCount();
    // The summary keeps its room whatever its counts (a scan adds groups while they are shown), and
    // the header's buttons stay where they are.
    const auto placeOf = [&](const char* name) {
        harness->window()->grabWindow(); // laid out as the next frame would be
        const QQuickItem* item = harness->item(QString::fromLatin1(name));
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    const QRectF summaryPlace = placeOf("headerSummary");
    const QRectF selectPlace = placeOf("selectDuplicates");
    ASSERT_FALSE(summaryPlace.isEmpty());

    // Typing "sun", then spaces around it: one build per trimmed text.
    QQuickItem* search = harness->item(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    search->forceActiveFocus();
    ASSERT_TRUE(harness->type(QStringLiteral("sun")));
    settled();
    EXPECT_EQ(controller->projectionBuildCount(), builds + 3); // "s", "su", "sun"
    EXPECT_TRUE(harness->text("headerSummary").startsWith(QStringLiteral("1 group · 2 videos · Up to ")));
    EXPECT_EQ(placeOf("headerSummary"), summaryPlace);
    EXPECT_EQ(placeOf("selectDuplicates"), selectPlace);
    ASSERT_TRUE(harness->type(QStringLiteral("  ")));
    ASSERT_TRUE(harness->pressKey(QStringLiteral("searchField"), Qt::Key_Home));
    ASSERT_TRUE(harness->type(QStringLiteral(" ")));
    settled();
    EXPECT_EQ(controller->searchText(), QStringLiteral(" sun  "));
    EXPECT_EQ(controller->projectionBuildCount(), builds + 3);
    EXPECT_TRUE(controller->offersClearFilters());

    // A text that hides every group, then the filter lifted.
    controller->setSearchText(QStringLiteral("nothing like it"));
    settled();
    EXPECT_TRUE(harness->text("headerSummary").startsWith(QStringLiteral("0 groups · 0 videos · Up to Zero KB")));
    EXPECT_EQ(placeOf("headerSummary"), summaryPlace);
    EXPECT_EQ(placeOf("selectDuplicates"), selectPlace);
    controller->clearFilters();
    settled();
    EXPECT_TRUE(harness->text("headerSummary").startsWith(QStringLiteral("2 groups · 4 videos")));

    // Two sort changes in a row: both builds start, only the second is stored.
    const auto buildsBeforeSort = controller->projectionBuildCount();
    const auto storedBeforeSort = controller->storedProjectionCount();
    controller->setSort(1);
    controller->setSort(2);
    settled();
    EXPECT_EQ(controller->projectionBuildCount(), buildsBeforeSort + 2);
    EXPECT_EQ(controller->storedProjectionCount(), storedBeforeSort + 1);

    for (const char* band : {"resultsHeader", "resultControls", "cleanupBar"}) {
        EXPECT_TRUE(harness->read(band, "wide").toBool()) << band;
    }
    harness->resize(QSize(520, 860));
    for (const char* band : {"resultsHeader", "resultControls", "cleanupBar"}) {
        EXPECT_FALSE(harness->read(band, "wide").toBool()) << band;
    }
    harness->resize(QSize(1400, 860));
    EXPECT_TRUE(harness->read("resultsHeader", "wide").toBool());
}

// A selection change rebuilds the projection, and the lists' rows only change their values.
TEST_F(ResultsCleanupViewTest, SelectingKeepsTheListsRowsAndAHiddenGroupIsNotInspected) {
    showResults(true);
    // the groups, and the file list's headers and copies
    std::vector<std::unique_ptr<QSignalSpy>> reshapes;
    std::vector<std::unique_ptr<QSignalSpy>> changes;
    for (QObject* object : {static_cast<QObject*>(&controller->groupList()), controller->property("fileEntries").value<QObject*>()}) {
        auto* list = qobject_cast<QAbstractItemModel*>(object);
        ASSERT_NE(list, nullptr);
        for (const char* reshape : {SIGNAL(modelReset()), SIGNAL(rowsRemoved(QModelIndex, int, int)),
                                    SIGNAL(rowsInserted(QModelIndex, int, int))}) {
            reshapes.push_back(std::make_unique<QSignalSpy>(list, reshape));
        }
        changes.push_back(std::make_unique<QSignalSpy>(list, SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>))));
    }
    const auto stored = controller->storedProjectionCount();
    check("local/sunrise.mp4");
    EXPECT_GT(controller->storedProjectionCount(), stored);
    for (const auto& spy : reshapes) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
    for (const auto& spy : changes) EXPECT_GE(spy->count(), 1);
    EXPECT_EQ(harness->text("barFilesLine"), QStringLiteral("Files: 1 · Folders: 0"));

    // The focused group is inspected only while the filter shows it.
    const auto sunriseGroup = QString::fromStdString(controller->projection().groups.front().id);
    controller->selectGroup(sunriseGroup);
    settled();
    EXPECT_EQ(controller->inspectedGroupID(), sunriseGroup);
    controller->setShowsSelectedOnly(true);
    settled();
    EXPECT_EQ(controller->projection().groups.size(), 1U);
    controller->setSearchText(QStringLiteral("harbour"));
    settled();
    EXPECT_EQ(controller->inspectedGroupID(), QString());
    controller->clearFilters();
    settled();
    EXPECT_EQ(controller->inspectedGroupID(), sunriseGroup);
}

// Four byte copies of one clip: after "Keep" on a copy that is not the one its twins were paired
// with, "Select duplicates" selects every other copy.
TEST_F(ResultsCleanupViewTest, KeepOnAnotherByteCopyThenSelectDuplicatesSelectsEveryOtherCopy) {
    for (const char* folder : {"spare", "more"}) {
        fs::create_directories(library / folder);
        fs::copy_file(library / "keep" / "sunrise.mp4", library / folder / "sunrise.mp4");
    }
    showResults(true);
    const std::string chosen = assetID("more/sunrise.mp4");
    ASSERT_TRUE(harness->click(QString::fromStdString("keep_" + chosen)));
    settled();
    ASSERT_EQ(model->manualKeeperAssetIDs().count(chosen), 1U);
    ASSERT_TRUE(harness->click("selectDuplicates"));
    settled();
    const std::set<std::string> expected = {assetID("keep/sunrise.mp4"), assetID("local/sunrise.mp4"),
                                            assetID("spare/sunrise.mp4"), assetID("remote/harbour.mp4")};
    EXPECT_EQ(model->selectedAssetIDs(), expected);
}

// With the setting off and a plain selection the move runs at once; the files are in the Trash and
// the report shows what happened.
TEST_F(ResultsCleanupViewTest, APlainSelectionMovesAtOnceAndTheReportShowsTheOutcome) {
    showResults(false, true);
    check("local/sunrise.mp4");
    ASSERT_TRUE(harness->isEnabled("moveToTrash"));
    QSignalSpy alerts(controller, &ResultsCleanupController::confirmationChanged);
    ASSERT_TRUE(harness->click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return reports->hasReport(); }));
    test::QmlHarness::settle();
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(harness->isShown("confirmationAlert"));
    EXPECT_TRUE(inTrash("sunrise.mp4"));
    EXPECT_FALSE(fs::exists(library / "local" / "sunrise.mp4"));
    EXPECT_TRUE(fs::exists(library / "keep" / "sunrise.mp4"));

    EXPECT_TRUE(harness->read("reportSheet", "visible").toBool());
    EXPECT_EQ(harness->text("reportTitle"), QStringLiteral("Cleanup result"));
    EXPECT_EQ(harness->text("reportCount"), QStringLiteral("Moved 1 of 1 selected video."));
    EXPECT_FALSE(harness->isShown("reportFolders"));
    EXPECT_FALSE(harness->isShown("reportFailure"));
    EXPECT_FALSE(harness->isShown("reportAlternative"));
    if (const auto& receipts = model->cleanupReport()->receiptURLs; !receipts.empty()) {
        EXPECT_EQ(harness->text("reportReceipt0"),
                  QString::fromStdString("Show Move Receipt — " + receipts.front().lastPathComponent()));
        ASSERT_TRUE(harness->click("reportReceipt0"));
        EXPECT_EQ(revealed, std::vector<std::string>{receipts.front().path()});
    }
    ASSERT_TRUE(harness->click("reportDone"));
    EXPECT_FALSE(reports->hasReport());
    EXPECT_FALSE(harness->read("reportSheet", "visible").toBool());
    EXPECT_FALSE(controller->hasPendingConfirmation());
}

// With the setting on the same selection waits for the alert; its buttons and message are the
// presenter's, Cancel moves nothing, and the move button moves.
TEST_F(ResultsCleanupViewTest, TheSettingMakesTheAlertAskAndItsButtonsDoWhatTheySay) {
    showResults(true, true);
    check("local/sunrise.mp4");
    ASSERT_TRUE(harness->click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasPendingConfirmation(); }));
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->isShown("confirmationAlert"));
    EXPECT_EQ(harness->text("confirmationAlert::alertTitle"), QStringLiteral("Move selected items to Trash?"));
    const QStringList lines = harness->text("confirmationAlert::alertMessage").split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("1 selected video will move to Trash."));
    EXPECT_EQ(lines[2], QStringLiteral("Safety check passed for 1 duplicate group: at least one copy will remain in it."));
    using Action = TrashAlertButton::Action;
    for (const auto& [action, title] : {std::pair{Action::reviewSelectedFiles, "Review selected files"},
                                        {Action::move, "Move to Trash"}, {Action::chooseFolder, "Choose a Folder…"},
                                        {Action::cancel, "Cancel"}}) {
        EXPECT_EQ(harness->text(QStringLiteral("confirmationAlert::alertButton%1").arg(static_cast<int>(action))), QString::fromUtf8(title));
    }
    EXPECT_FALSE(harness->find(QStringLiteral("confirmationAlert::alertButton%1").arg(static_cast<int>(Action::reviewVideos))));

    ASSERT_TRUE(harness->click(QStringLiteral("confirmationAlert::alertButton%1").arg(static_cast<int>(Action::cancel))));
    EXPECT_FALSE(controller->hasPendingConfirmation());
    EXPECT_FALSE(harness->isShown("confirmationAlert"));
    test::spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(model->cleanupReport().has_value());
    EXPECT_TRUE(fs::exists(library / "local" / "sunrise.mp4"));

    ASSERT_TRUE(harness->click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasPendingConfirmation(); }));
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->click(QStringLiteral("confirmationAlert::alertButton%1").arg(static_cast<int>(Action::move))));
    ASSERT_TRUE(test::waitUntil([&] { return reports->hasReport(); }));
    EXPECT_TRUE(inTrash("sunrise.mp4"));
}

// Whether `item` lies inside the popup (a sheet or an alert): in the item it draws in.
bool liesIn(const QQuickItem* item, const QObject* popup) {
    const auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    const QQuickItem* drawnIn = content ? content->parentItem() : nullptr;
    for (const QQuickItem* at = item; at && drawnIn; at = at->parentItem()) {
        if (at == drawnIn) return true;
    }
    return false;
}

// From the keyboard alone: Move to Trash, then the alert's "Review selected files". The review sheet
// that the alert's button opened takes the focus (the alert closing gives it to no control under
// the sheet); its keys scroll its list to the last file, also after a click on a row; Space there
// opens no second alert; Escape closes it and gives the focus back to Move to Trash.
TEST_F(ResultsCleanupViewTest, TheReviewOpenedFromTheTrashAlertKeepsTheFocusAndItsKeys) {
    // Eleven copies to select: more rows than the review sheet shows at once.
    for (int i = 1; i <= 10; ++i) {
        fs::copy_file(library / "keep" / "sunrise.mp4", library / "local" / ("sunrise " + std::to_string(i) + ".mp4"));
    }
    showResults(true, true);
    std::set<std::string> copies;
    for (const auto& asset : *model->allAssets()) {
        if (asset.url.path().starts_with((library / "local").string() + "/")) copies.insert(asset.id);
    }
    ASSERT_EQ(copies.size(), 11U);
    model->setSelectedAssetIDs(copies);
    settled();
    QQuickWindow* window = harness->window();
    window->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
    const auto focused = [&] { return window->activeFocusItem(); };

    ASSERT_TRUE(test::waitUntil([&] { return harness->isEnabled(QStringLiteral("moveToTrash")); }));
    harness->item(QStringLiteral("moveToTrash"))->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(harness->pressKey(QStringLiteral("moveToTrash"), Qt::Key_Space));
    QObject* alert = harness->find(QStringLiteral("confirmationAlert"));
    ASSERT_TRUE(test::waitUntil([&] { return alert->property("opened").toBool() && liesIn(focused(), alert); }));
    // Tab to the alert's "Review selected files".
    const QString review = QStringLiteral("alertButton%1").arg(static_cast<int>(TrashAlertButton::Action::reviewSelectedFiles));
    for (int i = 0; i < 8 && (!focused() || focused()->objectName() != review); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        test::QmlHarness::settle();
    }
    ASSERT_EQ(focused()->objectName(), review);
    QTest::keyClick(window, Qt::Key_Space);

    QObject* sheet = harness->find(QStringLiteral("trashSelectionReview"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool() && !alert->property("visible").toBool(); }));
    test::QmlHarness::settle();
    ASSERT_TRUE(liesIn(focused(), sheet)) << "the focus is on " << (focused() ? focused()->objectName().toStdString() : "nothing")
                                          << ", not in the review sheet";

    // The last file's row lies below the list's edge until End brings it into view.
    QQuickItem* list = harness->item(QStringLiteral("trashReviewList"));
    ASSERT_NE(list, nullptr);
    const auto inList = [&](int row) {
        QQuickItem* item = harness->item(QStringLiteral("trashReviewRow%1").arg(row));
        if (!item || !item->isVisible()) return false;
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).adjusted(-0.5, -0.5, 0.5, 0.5);
        return shown.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    };
    ASSERT_TRUE(inList(0));
    ASSERT_FALSE(inList(10)) << "the review shows every row at once: the window is too tall for this test";
    const struct {
        const char* how;
        Qt::Key key;
        int shownRow;
    } steps[] = {{"End with the sheet focused", Qt::Key_End, 10}, {"Home", Qt::Key_Home, 0}, {"Page Down", Qt::Key_PageDown, -1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        QTest::keyClick(window, step.key);
        test::QmlHarness::settle();
        if (step.shownRow >= 0) {
            EXPECT_TRUE(inList(step.shownRow));
        } else {
            EXPECT_FALSE(inList(0)) << "Page Down moved nothing";
        }
    }
    // After a click on a row the keys go on scrolling the list.
    QTest::keyClick(window, Qt::Key_Home);
    ASSERT_TRUE(harness->click(QStringLiteral("trashReviewRow1")));
    ASSERT_TRUE(liesIn(focused(), sheet));
    QTest::keyClick(window, Qt::Key_End);
    test::QmlHarness::settle();
    EXPECT_TRUE(inList(10)) << "End after a click on a row";

    // Space reaches nothing under the sheet: no second alert, the move stays unprepared.
    QTest::keyClick(window, Qt::Key_Space);
    test::QmlHarness::settle();
    EXPECT_FALSE(controller->hasPendingConfirmation());
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_TRUE(sheet->property("visible").toBool());
    EXPECT_TRUE(liesIn(focused(), sheet));

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->property("visible").toBool(); }));
    ASSERT_TRUE(test::waitUntil([&] { return focused() && focused()->objectName() == QStringLiteral("moveToTrash"); }))
        << "the focus went to " << (focused() ? focused()->objectName().toStdString() : "nothing");
    test::QmlHarness::settle();
    EXPECT_TRUE(focused()->property("visualFocus").toBool()) << "its ring shows after the keys";
    for (const std::string& id : copies) EXPECT_TRUE(model->selectedAssetIDs().contains(id));
    EXPECT_TRUE(fs::exists(library / "local" / "sunrise.mp4"));
}

// The Trash refuses the remote copy: the report offers the alternative, and its alert opens only
// after the report sheet has closed.
TEST_F(ResultsCleanupViewTest, TheReportsAlternativeRaisesTheAlertOnlyAfterTheSheetClosed) {
    showResults(false, true);
    check("local/sunrise.mp4");
    check("remote/harbour.mp4");
    ASSERT_TRUE(harness->click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return reports->hasReport(); }));
    test::QmlHarness::settle();
    EXPECT_TRUE(inTrash("sunrise.mp4"));
    EXPECT_TRUE(fs::exists(library / "remote" / "harbour.mp4"));
    EXPECT_EQ(harness->text("reportCount"), QStringLiteral("Moved 1 of 2 selected videos."));
    EXPECT_EQ(harness->text("reportFailure"), QStringLiteral("Trash unavailable"));
    EXPECT_TRUE(harness->isShown("reportFailureNote"));
    ASSERT_TRUE(harness->isShown("reportAlternative"));

    // Record whether the sheet was still up whenever the alert opened.
    QObject* sheet = harness->find(QStringLiteral("reportSheet"));
    QObject* alert = harness->find(QStringLiteral("confirmationAlert"));
    std::vector<bool> sheetVisibleWhenAlertOpened;
    QSignalSpy opened(alert, SIGNAL(opened()));
    QObject::connect(controller, &ResultsCleanupController::confirmationChanged, [&] {
        if (controller->hasPendingConfirmation()) sheetVisibleWhenAlertOpened.push_back(sheet->property("visible").toBool());
    });

    ASSERT_TRUE(harness->click("reportAlternative"));
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasPendingConfirmation(); }));
    test::QmlHarness::settle();
    EXPECT_EQ(sheetVisibleWhenAlertOpened, std::vector<bool>{false});
    EXPECT_FALSE(harness->read("reportSheet", "visible").toBool());
    EXPECT_TRUE(harness->isShown("confirmationAlert"));
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(harness->text("confirmationAlert::alertTitle"), QStringLiteral("Choose where to move the selected files"));
    EXPECT_TRUE(harness->text("confirmationAlert::alertMessage").contains(
        QStringLiteral("1 video was already moved. This choice applies to the remaining selection.")));
    EXPECT_FALSE(harness->find(QStringLiteral("confirmationAlert::alertButton%1").arg(static_cast<int>(TrashAlertButton::Action::move))));
}

// Moving the last duplicates away tears the results screen down: the window's report stays up over
// a screen that says the cleanup finished (not that the path had no duplicates), nothing on the way
// logs a QML error, and the next scan says what it found again.
TEST_F(ResultsCleanupViewTest, TheReportOfAMoveThatEmptiedTheResultsOutlivesTheResultsScreen) {
    trashItem = [](const FileURL& url) -> std::optional<FileURL> {
        FreedesktopTrash::moveToTrash(url.fsPath());
        return std::nullopt;
    };
    showResults(false, true);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        controller->setMode(mode); // each list builds its rows, which go with the screen
        settled();
    }
    controller->setMode(0);
    check("local/sunrise.mp4");
    check("remote/harbour.mp4");
    test::QmlWarnings warnings;
    ASSERT_TRUE(harness->click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return reports->hasReport() && harness->find(QStringLiteral("contentResults")) == nullptr; }));
    test::QmlHarness::settle();
    EXPECT_TRUE(model->groups()->empty());
    EXPECT_TRUE(harness->read("reportSheet", "visible").toBool());
    EXPECT_EQ(harness->text("reportCount"), QStringLiteral("Moved 2 of 2 selected videos."));
    EXPECT_TRUE(harness->isShown("noResultsView"));
    EXPECT_EQ(harness->text("noResultsTitle"), QStringLiteral("Cleanup finished"));
    EXPECT_FALSE(harness->text("noResultsMessage").contains(QStringLiteral("did not produce any duplicate groups")));
    EXPECT_EQ(harness->text("resultsLine"), QStringLiteral("Cleanup finished"));
    EXPECT_TRUE(warnings.qmlMessages().isEmpty()) << warnings.qmlMessages().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(harness->click("reportDone"));
    EXPECT_FALSE(reports->hasReport());
    EXPECT_FALSE(harness->read("reportSheet", "visible").toBool());
    EXPECT_EQ(harness->text("noResultsTitle"), QStringLiteral("Cleanup finished"));

    // Only the keepers are left: the next scan finds no duplicates and says so.
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isScanning(); }, std::chrono::seconds(120)));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text("noResultsTitle"), QStringLiteral("No duplicate videos found"));
    EXPECT_TRUE(warnings.qmlMessages().isEmpty()) << warnings.qmlMessages().join(QLatin1Char('\n')).toStdString();
}

// The export card's sentence at its bounds, rendered.
TEST_F(ResultsCleanupViewTest, TheExportCardShowsTheSentenceOfEachBound) {
    showResults(true);
    EXPECT_FALSE(harness->isShown("exportCard"));
    model->setIsExportingScanArchive(true);
    for (const auto& [progress, sentence] : {std::pair{0.5, "Collecting cached analysis data."},
                                             {0.8, "Encoding the analysis archive."},
                                             {0.93, "Writing the archive to disk."}}) {
        model->setScanArchiveExportProgress(progress);
        test::QmlHarness::settle();
        EXPECT_TRUE(harness->isShown("exportCard"));
        EXPECT_EQ(harness->text("progressStatus"), QString::fromUtf8(sentence)) << progress;
        EXPECT_EQ(harness->text("progressTitle"), QStringLiteral("Exporting analysis"));
    }
    controller->toggleAsset(QString::fromStdString(assetID("local/sunrise.mp4"))); // the card takes the clicks
    settled();
    EXPECT_FALSE(harness->isEnabled("moveToTrash")); // the bar is busy during the export
    EXPECT_FALSE(harness->isEnabled("selectDuplicates"));
    model->setIsExportingScanArchive(false);
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isShown("exportCard"));
    EXPECT_TRUE(harness->isEnabled("moveToTrash"));
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

// While the alternative is being prepared the report cannot be dismissed and its buttons wait.
TEST_F(ResultsCleanupViewTest, TheReportStaysWhileItsAlternativeIsPrepared) {
    showResults(true, true);
    CleanupReport report;
    report.movedCount = 1;
    report.requestedCount = 2;
    report.failureMessage = "Trash unavailable";
    report.canChooseAlternative = true;
    model->setCleanupReport(report);
    model->setIsPreparingTrashSelection(true);
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->read("reportSheet", "visible").toBool());
    EXPECT_FALSE(harness->isEnabled("reportDone"));
    EXPECT_FALSE(harness->isEnabled("reportAlternative"));
    EXPECT_TRUE(harness->isShown("reportAlternativeSpinner"));
    ASSERT_TRUE(harness->pressKey(QStringLiteral("reportSheet"), Qt::Key_Escape));
    EXPECT_TRUE(harness->read("reportSheet", "visible").toBool());
    EXPECT_TRUE(reports->hasReport());

    model->setIsPreparingTrashSelection(false);
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->isEnabled("reportDone"));
    EXPECT_FALSE(harness->isShown("reportAlternativeSpinner"));
    ASSERT_TRUE(harness->pressKey(QStringLiteral("reportSheet"), Qt::Key_Escape));
    EXPECT_FALSE(harness->read("reportSheet", "visible").toBool());
    EXPECT_FALSE(reports->hasReport());
    EXPECT_FALSE(controller->hasPendingConfirmation()); // nothing was waiting
}

// "Export Analysis" waits for archive work and shows an export's failure as the model's error.
TEST_F(ResultsCleanupViewTest, ExportAnalysisIsRefusedDuringArchiveWorkAndReportsAFailure) {
    showResults(true);
    // By default the item runs the model's archive export, whose refusal becomes the error.
    ASSERT_TRUE(harness->isEnabled("exportAnalysis"));
    model->setIsMovingToTrash(true);
    controller->exportAnalysis();
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("Wait for the current cleanup to finish before changing scan data."));
    model->setIsMovingToTrash(false);
    model->setErrorMessage(std::nullopt);

    int exports = 0;
    controller->setAnalysisExporter([&](ScanViewModel&, ResultsCleanupController::ExportFinished done) {
        ++exports;
        done(std::string("The disk is full."));
    });
    model->setIsRestoringLastAnalysis(true);
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isEnabled("exportAnalysis"));
    model->setIsRestoringLastAnalysis(false);
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->isEnabled("exportAnalysis"));
    controller->exportAnalysis();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("The disk is full."));
}

} // namespace
} // namespace veradon
