#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <QQmlContext>
#include <QQmlProperty>

#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/results/TrashAlertButton.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/presenters/common/LanguageWatcher.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/ViewTest.hpp"
#include "support/IncomingEventFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The review window over incoming duplicates whose files lie in the test's home: new files in
// "library/inbox/Trips" and "library/inbox/Work", their library copies in "library/kept" and
// "library/archive". The library copies have more pixels, so the new files are the Trash candidates.
class IncomingDuplicatesViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The sandbox's Trash holds what earlier tests (or repetitions) of this process moved there.
        fs::remove_all(containerPaths::homeTrash());
        library = dir.path() / "library";
        folders->add(library);
        model = makeModel(false);
        store(test::incomingEvent("trips-beach", file("n1", "inbox/Trips/beach.mp4"), {file("m1", "kept/beach.mp4", true)}, 3000));
        store(test::incomingEvent("trips-peak", file("n2", "inbox/Trips/peak.mp4"), {file("m2", "kept/peak.mp4", true)}, 2900));
        store(test::incomingEvent("work-clip", file("n3", "inbox/Work/clip.mp4"), {file("m3", "archive/keynote.mp4", true)}, 1000));
        write(library / "archive/agenda.mp4", "only in the archive");
        harness = std::make_unique<test::QmlHarness>(QStringLiteral("IncomingDuplicatesView.qml"),
                                                     QVariantMap{{"viewModel", QVariant::fromValue(model.get())}},
                                                     QSize(1400, 900));
        ASSERT_TRUE(harness->isValid());
        controller = harness->root()->property("controller").value<IncomingReviewController*>();
        ASSERT_NE(controller, nullptr);
        // The window asks for the events as it opens; they are read off the main thread.
        ASSERT_TRUE(test::waitUntil([&] { return directoryNames().size() == 2; }));
        test::QmlHarness::settle();
    }
    void TearDown() override {
        harness.reset();
        model.reset();
        ViewTest::TearDown();
    }

    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    VideoAsset file(const std::string& id, const std::string& relative, bool best = false) {
        const fs::path path = library / relative;
        write(path, "video " + relative.substr(relative.rfind('/') + 1)); // a copy has the same content
        VideoAsset asset = test::AssetBuilder(id, path.string()).size(100).resolution(best ? 1920 : 640, best ? 1080 : 360).bitrate(700'000);
        asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        return asset;
    }
    void store(const IncomingDuplicateEvent& e) { model->libraryStore().saveIncomingDuplicateEvent(e); }
    QStringList directoryNames() const {
        QStringList names;
        for (const auto& row : controller->directoryRows()) names << row.toMap()["name"].toString();
        return names;
    }
    QStringList eventNames() const {
        QStringList names;
        for (const auto& row : controller->eventRows()) names << row.toMap()["name"].toString();
        return names;
    }
    void typeFilter(const QString& text) {
        harness->item("filterField")->forceActiveFocus();
        QQmlProperty::write(harness->find("filterField"), "text", QString());
        controller->setSearchText(QString());
        ASSERT_TRUE(harness->type(text));
    }
    static bool trashed(const std::string& name) { return fs::exists(containerPaths::homeTrash() / "files" / name); }
    void saveMonitorState(MonitorStatus::State state) {
        MonitorStatus status;
        status.state = state;
        status.processID = static_cast<std::int32_t>(getpid());
        model->libraryStore().saveMonitorStatus(status);
    }

    // "Compare Folders" on the folder "Work": the sheet shows once the comparison is back.
    void compareWorkFolders() {
        ASSERT_TRUE(harness->click("directoryRow_Work"));
        ASSERT_TRUE(harness->click("compareFoldersButton"));
        ASSERT_TRUE(test::waitUntil([&] { return controller->comparison() != nullptr; }))
            << model->errorMessage().value_or("");
        test::QmlHarness::settle();
    }

    fs::path library;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<test::QmlHarness> harness;
    IncomingReviewController* controller = nullptr;
};

TEST_F(IncomingDuplicatesViewTest, TheFirstFolderAndEventAreShownAndTheFilterNarrowsTheColumns) {
    EXPECT_EQ(directoryNames(), (QStringList{"Trips", "Work"}));
    EXPECT_EQ(controller->selectedDirectoryID().toStdString(), (library / "inbox/Trips").string());
    EXPECT_EQ(eventNames(), (QStringList{"beach.mp4", "peak.mp4"}));
    EXPECT_EQ(controller->selectedEventID(), "trips-beach");
    EXPECT_TRUE(harness->isShown("duplicateDetail"));
    EXPECT_EQ(harness->read("newFileCard", "card").toMap()["name"].toString(), "beach.mp4");

    const struct {
        QString typed;
        QStringList folders;
        QStringList events; // of the shown folder
    } cases[] = {
        {"peak", {"Trips"}, {"peak.mp4"}},
        {"keynote", {"Work"}, {"clip.mp4"}}, // only the library copy's name matches
        {"   ", {"Trips", "Work"}, {"beach.mp4", "peak.mp4"}},
        {"beach ", {}, {}},
        {"no such file", {}, {}},
    };
    for (const auto& c : cases) {
        typeFilter(c.typed);
        EXPECT_EQ(directoryNames(), c.folders) << c.typed.toStdString();
        EXPECT_EQ(eventNames(), c.events) << c.typed.toStdString();
        EXPECT_EQ(harness->isShown("noDuplicatesPlaceholder"), c.folders.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(harness->isShown("noFileSelected"), c.folders.isEmpty()) << c.typed.toStdString();
    }
    EXPECT_FALSE(harness->isEnabled("trashDirectoryButton"));
    typeFilter("");
    EXPECT_TRUE(harness->isEnabled("trashDirectoryButton"));

    // Choosing the other folder selects its first event.
    ASSERT_TRUE(harness->click("directoryRow_Work"));
    EXPECT_EQ(controller->selectedEventID(), "work-clip");
}

TEST_F(IncomingDuplicatesViewTest, ConfirmedTrashGoesToTheHomeTrashAndTheSelectionIsRepaired) {
    // The folder action first: its title counts the folder's recommended new files.
    ASSERT_TRUE(harness->click("trashDirectoryButton"));
    ASSERT_TRUE(harness->isShown("trashConfirmation"));
    EXPECT_EQ(harness->text("alertTitle"), "Move 2 recommended new files to Trash?");
    ASSERT_TRUE(harness->click("alertButton0")); // Cancel
    EXPECT_FALSE(controller->hasPendingTrash());
    EXPECT_FALSE(trashed("beach.mp4"));

    ASSERT_TRUE(harness->click("trashRecommendedButton"));
    EXPECT_EQ(harness->text("alertTitle"), "Move recommended duplicate to Trash?");
    EXPECT_EQ(harness->text("alertMessage"), "beach.mp4 will be moved to the Trash. beach.mp4 will be kept.");
    ASSERT_TRUE(harness->click("alertButton1")); // Move to Trash
    ASSERT_TRUE(test::waitUntil([&] { return !model->isMovingToTrash() && eventNames() == QStringList{"peak.mp4"}; }));
    EXPECT_TRUE(trashed("beach.mp4"));
    EXPECT_FALSE(fs::exists(library / "inbox/Trips/beach.mp4"));
    EXPECT_TRUE(fs::exists(library / "kept/beach.mp4"));
    EXPECT_EQ(controller->selectedEventID(), "trips-peak");
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();

    // The last event of the folder goes: the next folder and its event are selected.
    ASSERT_TRUE(harness->click("assetTrashButton"));
    EXPECT_EQ(harness->text("alertTitle"), "Move this file to Trash?");
    ASSERT_TRUE(harness->click("alertButton1"));
    ASSERT_TRUE(test::waitUntil([&] { return !model->isMovingToTrash() && directoryNames() == QStringList{"Work"}; }));
    EXPECT_TRUE(trashed("peak.mp4"));
    EXPECT_EQ(controller->selectedDirectoryID().toStdString(), (library / "inbox/Work").string());
    EXPECT_EQ(controller->selectedEventID(), "work-clip");
}

// A main window on a review of the same events, as a notification opens it, stays open while this
// window moves a folder's recommended new files: it stops listing them and its own move succeeds.
TEST_F(IncomingDuplicatesViewTest, AReviewWindowDropsTheFilesThisWindowMovedAndItsMoveSucceeds) {
    auto reviewModel = makeModel(false);
    const auto request = model->libraryStore().createIncomingReview({"trips-beach", "trips-peak", "work-clip"});
    bool loaded = false;
    reviewModel->loadIncomingReview(request, {}, [&] { loaded = true; });
    ASSERT_TRUE(test::waitUntil([&] { return loaded && !reviewModel->isPreparingResultViews(); }));
    ASSERT_EQ(reviewModel->groups()->size(), 3U);
    for (const auto& group : *reviewModel->groups()) {
        if (group.assets.front().id == "n1" || group.assets.back().id == "n1") reviewModel->selectGroup(group, true);
    }
    ASSERT_EQ(reviewModel->selectedAssetIDs(), std::set<std::string>{"n1"}) << "the beach copy is pre-selected";
    test::QmlHarness review(QStringLiteral("ContentView.qml"),
                            QVariantMap{{"viewModel", QVariant::fromValue(reviewModel.get())}}, QSize(1400, 860));
    ASSERT_TRUE(review.isValid());
    QObject* results = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (results = review.find(QStringLiteral("contentResults"))) != nullptr; }));
    auto* cleanup = results->property("controller").value<ResultsCleanupController*>();
    auto* reports = review.root()->property("reportController").value<CleanupReportController*>();
    ASSERT_NE(cleanup, nullptr);
    ASSERT_NE(reports, nullptr);
    const auto settled = [&] {
        return test::waitUntil([&] {
            return !cleanup->isPreparingProjection() && !reviewModel->isPreparingResultViews() &&
                   !reviewModel->isCleanupOperationInProgress();
        });
    };
    ASSERT_TRUE(settled());
    test::QmlHarness::settle();
    ASSERT_TRUE(review.click("select_n3"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(reviewModel->selectedAssetIDs(), (std::set<std::string>{"n1", "n3"}));

    // Here: Trips' recommended new files go.
    ASSERT_TRUE(harness->click("trashDirectoryButton"));
    ASSERT_TRUE(harness->click("alertButton1")); // Move to Trash
    ASSERT_TRUE(test::waitUntil([&] { return directoryNames() == QStringList{"Work"}; }));
    EXPECT_FALSE(fs::exists(library / "inbox/Trips/beach.mp4"));
    EXPECT_FALSE(fs::exists(library / "inbox/Trips/peak.mp4"));

    // There: only the Work group is listed, and only its file is selected.
    ASSERT_TRUE(test::waitUntil([&] { return reviewModel->groups()->size() == 1; }));
    ASSERT_TRUE(settled());
    test::QmlHarness::settle();
    EXPECT_EQ(reviewModel->selectedAssetIDs(), std::set<std::string>{"n3"});
    for (const auto* gone : {"select_n1", "select_n2", "select_m1", "select_m2"}) EXPECT_FALSE(review.isShown(gone)) << gone;
    EXPECT_TRUE(review.isShown("select_n3"));

    ASSERT_TRUE(review.click("moveToTrash"));
    ASSERT_TRUE(test::waitUntil([&] { return cleanup->hasPendingConfirmation(); })) << reviewModel->errorMessage().value_or("");
    test::QmlHarness::settle();
    ASSERT_TRUE(review.click(QStringLiteral("confirmationAlert::alertButton%1")
                                 .arg(static_cast<int>(TrashAlertButton::Action::move))));
    ASSERT_TRUE(test::waitUntil([&] { return reports->hasReport(); }));
    test::QmlHarness::settle();
    EXPECT_EQ(review.text("reportCount"), QStringLiteral("Moved 1 of 1 selected video."));
    EXPECT_FALSE(review.isShown("reportFailure"));
    EXPECT_FALSE(reviewModel->errorMessage().has_value()) << *reviewModel->errorMessage();
    EXPECT_FALSE(fs::exists(library / "inbox/Work/clip.mp4"));
    EXPECT_TRUE(fs::exists(library / "archive/keynote.mp4"));
}

// A screen reader hears the filter field by its name, each folder and file as a list item named by
// its name, and the chosen folder and file as selected.
TEST_F(IncomingDuplicatesViewTest, AScreenReaderHearsTheFilterTheRowsAndWhichAreChosen) {
    const test::AccessibleNode filter = test::accessibleNodeOf(harness->item("filterField"));
    EXPECT_EQ(filter.role, QAccessible::EditableText);
    EXPECT_EQ(filter.name, "Filter added files");

    ASSERT_TRUE(harness->click("eventRow_peak.mp4"));
    const struct {
        const char* row;
        const char* name;
        bool selected;
    } cases[] = {
        {"directoryRow_Trips", "Trips", true},
        {"directoryRow_Work", "Work", false},
        {"eventRow_beach.mp4", "beach.mp4", false},
        {"eventRow_peak.mp4", "peak.mp4", true},
    };
    for (const auto& c : cases) {
        const test::AccessibleNode node = test::accessibleNodeOf(harness->item(QString::fromLatin1(c.row)));
        EXPECT_EQ(node.role, QAccessible::ListItem) << c.row;
        EXPECT_EQ(node.name, QString::fromLatin1(c.name)) << c.row;
        EXPECT_TRUE(node.state.selectable) << c.row;
        EXPECT_EQ(bool(node.state.selected), c.selected) << c.row;
    }
}

// From the keyboard alone: Tab reaches the folder list and then the file list, the arrows choose the
// folder or file below and above, and the focused file's own menu (the Menu key, Shift+F10) moves that
// file, and no other, to the Trash.
TEST_F(IncomingDuplicatesViewTest, EachAddedFileIsReachedAndHandledFromTheKeyboard) {
    QQuickWindow* window = harness->window();
    window->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
    const auto focusedName = [&] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
    // Tab from the filter field until the named control has the focus; the controls passed on the way.
    const auto tabTo = [&](const QString& name) {
        QStringList passed;
        for (int i = 0; i < 30 && focusedName() != name; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            test::QmlHarness::settle();
            passed << focusedName();
        }
        return passed;
    };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
        test::QmlHarness::settle();
    };
    harness->item("filterField")->forceActiveFocus(Qt::TabFocusReason);

    const QStringList toFolders = tabTo("directoryRow_Trips");
    ASSERT_EQ(focusedName(), "directoryRow_Trips") << toFolders.join(", ").toStdString();
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), "directoryRow_Work");
    EXPECT_EQ(eventNames(), QStringList{"clip.mp4"});
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), "directoryRow_Trips");
    EXPECT_EQ(eventNames(), (QStringList{"beach.mp4", "peak.mp4"}));

    const QStringList toFiles = tabTo("eventRow_beach.mp4");
    ASSERT_EQ(focusedName(), "eventRow_beach.mp4") << toFiles.join(", ").toStdString();
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), "eventRow_peak.mp4");
    EXPECT_EQ(controller->selectedEventID(), "trips-peak");
    EXPECT_EQ(harness->read("newFileCard", "card").toMap()["name"].toString(), "peak.mp4");

    // The file's menu opens on the Menu key and on Shift+F10; Escape closes it again.
    QObject* menu = harness->find("eventRow_peak.mp4::eventMenu");
    ASSERT_NE(menu, nullptr);
    press(Qt::Key_Menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !menu->property("opened").toBool(); }));
    EXPECT_EQ(focusedName(), "eventRow_peak.mp4");
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
    // Its second item, "Move New File to Trash", asks first.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("trashConfirmation"); }));
    EXPECT_EQ(harness->text("alertMessage").left(9), "peak.mp4 ");
    ASSERT_TRUE(harness->click("alertButton1")); // Move to Trash
    ASSERT_TRUE(test::waitUntil([&] { return !model->isMovingToTrash() && eventNames() == QStringList{"beach.mp4"}; }));
    EXPECT_TRUE(trashed("peak.mp4"));
    EXPECT_FALSE(trashed("beach.mp4"));
    EXPECT_TRUE(fs::exists(library / "inbox/Trips/beach.mp4"));
    EXPECT_TRUE(fs::exists(library / "kept/peak.mp4"));
}

// A screen reader hears the comparison as a dialog named "Compare Folders" the moment it opens, and
// each folder's reveal button says which folder it shows.
TEST_F(IncomingDuplicatesViewTest, TheComparisonIsHeardByItsTitleAndItsRevealButtonsNameTheirFolders) {
    ASSERT_TRUE(harness->click("directoryRow_Work"));
    ASSERT_TRUE(harness->click("compareFoldersButton"));
    ASSERT_TRUE(test::waitUntil([&] { return harness->read("comparisonSheet", "opened").toBool(); }));
    test::QmlHarness::settle();
    const test::AccessibleNode focused = test::accessibleNodeOf(harness->window()->activeFocusItem());
    EXPECT_EQ(focused.name, QStringLiteral("Compare Folders"));
    EXPECT_EQ(focused.role, QAccessible::Dialog);

    QStringList heard;
    for (const char* pill : {"incomingFolderPill", "existingFolderPill"}) {
        QQuickItem* reveal = harness->item(QLatin1String(pill) + QStringLiteral("Reveal"));
        ASSERT_NE(reveal, nullptr) << pill;
        heard << test::accessibleNodeOf(reveal).name;
        EXPECT_TRUE(heard.back().startsWith(reveal->property("text").toString())) << heard.back().toStdString();
        EXPECT_TRUE(heard.back().contains(harness->read(QLatin1String(pill), "title").toString())) << heard.back().toStdString();
    }
    EXPECT_NE(heard[0], heard[1]);
}

TEST_F(IncomingDuplicatesViewTest, ComparingAndMergingTwoFolders) {
    ASSERT_NO_FATAL_FAILURE(compareWorkFolders());
    EXPECT_FALSE(controller->isComparingFolders());
    ASSERT_TRUE(harness->isShown("comparisonSheet"));
    EXPECT_EQ(harness->text("verdictTitle"), "Folders are different");
    EXPECT_EQ(harness->text("verdictDetail"), "0 changed, 1 only new, 2 only existing.");

    // The table shows the differences; "In both folders" adds nothing here.
    EXPECT_EQ(harness->read("comparisonTable", "count").toInt(), 3);
    ASSERT_TRUE(harness->click("statusFilter_onlyExisting"));
    EXPECT_EQ(harness->read("comparisonTable", "count").toInt(), 1);

    // The existing folder has more files: its card is the recommended one.
    EXPECT_TRUE(harness->read("mergeCard_existing", "isPrimary").toBool());
    EXPECT_FALSE(harness->read("mergeCard_incoming", "isPrimary").toBool());
    EXPECT_EQ(harness->read("mergeCard_existing", "title").toString(), "Merge Into Existing (Recommended)");

    ASSERT_TRUE(harness->click("mergeCard_existing"));
    ASSERT_TRUE(harness->isShown("mergeConfirmation"));
    QObject* confirmation = harness->find("mergeConfirmation");
    ASSERT_TRUE(QMetaObject::invokeMethod(confirmation, "triggered", Q_ARG(int, 1)));
    ASSERT_TRUE(test::waitUntil([&] { return controller->comparison() && controller->comparison()->hasMergeResult(); }))
        << model->errorMessage().value_or("");
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->isShown("mergeResultAlert"));
    EXPECT_EQ(harness->read("mergeResultAlert", "message").toString(),
              "1 file moved into archive. Work was moved to the Trash.");
    EXPECT_TRUE(fs::exists(library / "archive/clip.mp4"));
    EXPECT_FALSE(fs::exists(library / "inbox/Work"));

    // The closed comparison's controller goes as the application's event loop deletes it, while the
    // sheet's items go too: no binding may read it then (the fixture fails on a QML TypeError).
    const QPointer<FolderComparisonController> shown = controller->comparison();
    QMetaObject::invokeMethod(harness->find("mergeResultAlert"), "triggered", Q_ARG(int, 0)); // Done
    ASSERT_TRUE(test::waitUntil([&] { return controller->comparison() == nullptr; }));
    ASSERT_TRUE(test::waitUntilDeleted(shown));
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isShown("comparisonSheet"));
    // The merged folder's events are gone and the selection moved on.
    EXPECT_EQ(directoryNames(), (QStringList{"Trips"}));
    EXPECT_EQ(controller->selectedEventID(), "trips-beach");
}

// While a merge runs the sheet says so under its cards and offers Cancel; Cancel rolls it back
// through the model, and the window says so. (Another holder of the workload lease keeps the merge
// from starting, so the test sees it running.)
TEST_F(IncomingDuplicatesViewTest, ARunningMergeShowsItsProgressAndCancelRollsItBack) {
    ASSERT_NO_FATAL_FAILURE(compareWorkFolders());
    EXPECT_FALSE(harness->isShown("mergeProgressPanel"));

    auto lease = MonitorWorkloadLease::foreground(databasePath());
    ASSERT_TRUE(harness->click("mergeCard_existing"));
    ASSERT_TRUE(QMetaObject::invokeMethod(harness->find("mergeConfirmation"), "triggered", Q_ARG(int, 1)));
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->isShown("mergeProgressPanel"));
    EXPECT_EQ(harness->text("mergeProgressText"), "Preparing the merge…");
    EXPECT_TRUE(harness->isEnabled("cancelMergeButton"));
    EXPECT_FALSE(harness->isEnabled("mergeCard_existing"));

    ASSERT_TRUE(harness->click("cancelMergeButton"));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text("mergeProgressText"), "Cancelling the merge…");
    EXPECT_FALSE(harness->isEnabled("cancelMergeButton"));

    lease.reset();
    ASSERT_TRUE(test::waitUntil([&] { return controller->comparison() && !controller->comparison()->isMerging(); }));
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isShown("mergeProgressPanel"));
    EXPECT_TRUE(harness->isEnabled("mergeCard_existing"));
    EXPECT_FALSE(controller->comparison()->hasMergeResult());
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("The merge could not be completed and all changes "
                                                                "were rolled back: The operation was cancelled."));
    EXPECT_TRUE(fs::exists(library / "inbox/Work/clip.mp4"));
    EXPECT_FALSE(fs::exists(library / "archive/clip.mp4"));
}

TEST_F(IncomingDuplicatesViewTest, TrashWholeNewFolderMovesNothingAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(compareWorkFolders());
    ASSERT_TRUE(harness->click("trashWholeFolderButton"));
    ASSERT_TRUE(harness->isShown("folderTrashConfirmation"));
    EXPECT_EQ(harness->read("folderTrashConfirmation", "message").toString().toStdString(),
              fs::canonical(library / "inbox/Work").string());
    const QPointer<FolderComparisonController> shown = controller->comparison();
    QMetaObject::invokeMethod(harness->find("folderTrashConfirmation"), "triggered", Q_ARG(int, 1));
    ASSERT_TRUE(test::waitUntil([&] { return controller->comparison() == nullptr; }));
    ASSERT_TRUE(test::waitUntilDeleted(shown)); // without a TypeError of a binding on it
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isShown("comparisonSheet"));
    EXPECT_TRUE(harness->isShown("errorAlert"));
    EXPECT_EQ(harness->read("errorAlert", "message").toString(),
              "Open the duplicate group to select individual files. Incremental results do not cover the entire folder.");
    EXPECT_TRUE(fs::exists(library / "inbox/Work/clip.mp4"));
    EXPECT_EQ(directoryNames(), (QStringList{"Trips", "Work"}));
}

TEST_F(IncomingDuplicatesViewTest, AComparisonThatReturnsAfterTheWindowClosedIsDropped) {
    ASSERT_TRUE(harness->click("directoryRow_Work"));
    controller->compareFolders(QStringLiteral("m3"));
    EXPECT_TRUE(controller->isComparingFolders());
    harness.reset(); // the window closes before the model's comparison returns
    controller = nullptr;
    test::spin(std::chrono::milliseconds(1500));
    EXPECT_FALSE(model->errorMessage().has_value());
}

TEST_F(IncomingDuplicatesViewTest, PauseAndResumeWriteTheSetting) {
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    saveMonitorState(MonitorStatus::State::watching);
    ASSERT_TRUE(harness->click("refreshButton"));
    EXPECT_TRUE(test::waitUntil([&] { return harness->text("monitorStateLabel") == "Monitor running"; }))
        << harness->text("monitorStateLabel").toStdString();
    ASSERT_TRUE(harness->click("monitorToggleButton"));
    EXPECT_TRUE(defaults.boolean(settingsKeys::incomingMonitorPaused));

    saveMonitorState(MonitorStatus::State::paused);
    ASSERT_TRUE(harness->click("refreshButton"));
    EXPECT_TRUE(test::waitUntil([&] { return harness->text("monitorStateLabel") == "Monitor paused"; }))
        << harness->text("monitorStateLabel").toStdString();
    ASSERT_TRUE(harness->click("monitorToggleButton"));
    EXPECT_FALSE(defaults.boolean(settingsKeys::incomingMonitorPaused));
}

TEST_F(IncomingDuplicatesViewTest, ModelErrorsShowInTheErrorAlertUntilOK) {
    model->setErrorMessage("The file gone.mp4 no longer exists.");
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->isShown("errorAlert"));
    EXPECT_EQ(harness->read("errorAlert", "message").toString(), "The file gone.mp4 no longer exists.");
    QMetaObject::invokeMethod(harness->find("errorAlert"), "triggered", Q_ARG(int, 0));
    test::QmlHarness::settle();
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_FALSE(harness->isShown("errorAlert"));
}

// In a window as large as a 1024 × 768 screen the recommended action's buttons lie wholly inside
// their card, each showing its whole title or, cut short, keeping it whole for a screen reader.
TEST_F(IncomingDuplicatesViewTest, OnASmallScreenTheRecommendedActionsFitTheirCard) {
    harness = std::make_unique<test::QmlHarness>(QStringLiteral("IncomingDuplicatesView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(model.get())}}, QSize(1024, 768));
    ASSERT_TRUE(harness->isValid());
    controller = harness->root()->property("controller").value<IncomingReviewController*>();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasSelectedEvent() && harness->isShown("trashRecommendedButton"); }));
    test::QmlHarness::settle();
    const auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const auto text = [](const QRectF& r) {
        return QStringLiteral("(%1, %2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    QQuickItem* card = harness->item("decisionHero");
    ASSERT_NE(card, nullptr);
    const QRectF window(QPointF(0, 0), harness->window()->size());
    for (const char* name : {"trashRecommendedButton", "focusGroupButton", "compareFoldersButton"}) {
        SCOPED_TRACE(name);
        QQuickItem* button = harness->item(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        const QString title = button->property("text").toString();
        EXPECT_TRUE(rect(card).contains(rect(button))) << text(rect(button)) << " outside its card " << text(rect(card));
        EXPECT_TRUE(window.contains(rect(button))) << text(rect(button)) << " outside the window";
        QQuickItem* label = nullptr;
        for (QQuickItem* child : button->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (child->property("text").toString() == title) label = child;
        }
        ASSERT_NE(label, nullptr) << "no label shows " << title.toStdString();
        EXPECT_TRUE(rect(button).contains(rect(label))) << "the title reaches past the button's edge";
        if (label->property("truncated").toBool()) {
            EXPECT_EQ(test::accessibleNodeOf(button).name, title) << "cut short and not heard whole";
        } else {
            EXPECT_LE(label->property("contentWidth").toReal(), label->width() + 0.5) << title.toStdString() << " does not fit";
        }
    }
}

// Right to left, a file card's metric keeps its value under its label, at the right edge of its
// column, rather than beside the next column's label.
TEST_F(IncomingDuplicatesViewTest, RightToLeftAMetricsValueStaysUnderItsLabel) {
    QQmlProperty(harness->root(), QStringLiteral("LayoutMirroring.enabled"), qmlContext(harness->root())).write(true);
    test::QmlHarness::settle();
    QQuickItem* column = harness->item(QStringLiteral("newFileCard::bitrateMetric"));
    ASSERT_NE(column, nullptr);
    const QList<QQuickItem*> texts = column->childItems();
    ASSERT_EQ(texts.size(), 2);
    // Where each text ends on the right, in the window.
    const auto rightOf = [](QQuickItem* text) {
        const qreal width = std::min(text->width(), text->property("contentWidth").toReal());
        const qreal start = text->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight ? text->width() - width : 0;
        return text->mapToScene(QPointF(start + width, 0)).x();
    };
    const qreal columnRight = column->mapToScene(QPointF(column->width(), 0)).x();
    EXPECT_NEAR(rightOf(texts[0]), columnRight, 2) << "the label";
    EXPECT_NEAR(rightOf(texts[1]), columnRight, 2) << "the value " << texts[1]->property("text").toString().toStdString();
}

// A file card writes its numbers in the language chosen for the texts: in Italian the bit rate has a
// decimal comma, as sizes and percentages do.
TEST_F(IncomingDuplicatesViewTest, TheFileCardsWriteTheirNumbersInTheLanguageOfTheirTexts) {
    auto valueOf = [&](const char* metric) {
        QQuickItem* column = harness->item(QStringLiteral("newFileCard::") + QLatin1String(metric));
        const QList<QQuickItem*> labels = column ? column->childItems() : QList<QQuickItem*>();
        return labels.size() == 2 ? labels[0]->property("text").toString() + ": " + labels[1]->property("text").toString()
                                  : QString();
    };
    EXPECT_EQ(valueOf("bitrateMetric"), QStringLiteral("Bitrate: 0.7 Mbps"));
    const struct Restore {
        ~Restore() {
            SharedAppContainer::userDefaults().remove("settings.language.v1");
            LanguageWatcher::shared().check();
        }
    } restore;
    ASSERT_TRUE(SharedAppContainer::userDefaults().set("settings.language.v1", "italian"));
    LanguageWatcher::shared().check();
    // The window opened anew in Italian.
    harness = std::make_unique<test::QmlHarness>(QStringLiteral("IncomingDuplicatesView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(model.get())}}, QSize(1400, 900));
    ASSERT_TRUE(harness->isValid());
    EXPECT_TRUE(test::waitUntil([&] { return valueOf("bitrateMetric").endsWith(QStringLiteral(" 0,7 Mbps")); }))
        << valueOf("bitrateMetric").toStdString();
}

} // namespace
} // namespace veradon
