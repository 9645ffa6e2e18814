/*
 * Runs the whole application shell inside the test process and checks which windows exist, what
 * each one shows and how the application ends. A test seeds the database or sets the fixture's
 * switches, calls launch(), then drives the shell through forwarded launches, menu actions, key
 * presses or window closes and waits for the event loop to bring the result. Quitting is observed
 * through counters, because the shell's questions and its exit from the event loop are callbacks
 * into the fixture. The shell refers to the QML engine, so a test that launches more than once
 * drops the shell first, then the engine. The last test is separate and checks the arithmetic of a
 * window's minimum size from a table.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include "app/launch/BundleInformation.hpp"
#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/monitor/TessalinLaunchMode.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "app/update/UpdateTestSupport.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "shell/launch/ApplicationShell.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "shell/bridges/TerminationSignals.hpp"
#include "shell/ViewTest.hpp"
#include "shell/windows/WindowChrome.hpp"
#include "shell/windows/WindowManager.hpp"
#include "support/ItemTree.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

// The first object named so among the window's objects and items (menus and their actions included).
QObject* findObject(QObject* object, const QString& name) {
    if (!object) return nullptr;
    if (object->objectName() == name) return object;
    // An item's visual children need not be its QObject children, so both trees are searched:
    // first this one, then the window's content item or the item's child items. An object
    // reachable both ways does no harm, as the first match ends the search.
    for (QObject* child : object->children()) {
        if (QObject* found = findObject(child, name)) return found;
    }
    if (auto* window = qobject_cast<QQuickWindow*>(object)) return findObject(window->contentItem(), name);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = findObject(child, name)) return found;
        }
    }
    return nullptr;
}

namespace fs = std::filesystem;
using Reply = TerminationHandler::Reply;

// The application shell in this process, offscreen, on a temporary database: windows, routing,
// menus and quitting, with the update side's answer to a quit scripted.
class ApplicationShellTest : public test::ViewTest {
protected:
    // The shell goes before the engine it was built on. The launch mode is process-wide state that
    // a background launch sets, so it is put back here, or the next test's first window would
    // start hidden.
    void TearDown() override {
        shell.reset();
        engine.reset();
        EXPECT_TRUE(QGuiApplication::allWindows().isEmpty()) << "every window goes with the shell";
        TessalinLaunchMode::resetForTesting();
        ViewTest::TearDown();
    }

    // Replaces the engine before the shell, so a test that launches again must reset both
    // beforehand; otherwise the old engine would be destroyed under a living shell. The arguments
    // go in twice, as the shell's options and as the parsed request it starts with.
    void launch(std::vector<std::string> arguments) {
        engine = std::make_unique<QQmlEngine>();
        shell::prepareEngine(*engine);
        shell::ApplicationShell::Options options;
        options.launchArguments = arguments;
        options.databaseURL = databasePath();
        // Evaluated when the shell asks for an environment, not here: importGate and desktopPanels
        // count as they stand at that moment, so tests set them before launch().
        options.environment = [this] {
            auto env = environment();
            env.archiveImportEntryGate = importGate;
            if (desktopPanels) {
                env.fileDialogs = nullptr; // the program's own panels and alerts
                env.prompts = nullptr;
            }
            return env;
        };
        // Answers at once with the scripted reply and keeps the callback, so that a test replying
        // terminateLater can give the real answer whenever it chooses.
        options.decideQuit = [this](std::function<void(bool)> answer) {
            ++quitQuestions;
            deferredAnswer = std::move(answer);
            return quitReply;
        };
        // Counts instead of leaving a loop, since the loop here belongs to the test program, which
        // has to go on running.
        options.exitEventLoop = [this] { ++exits; };
        options.updates = updates;
        shell = std::make_unique<shell::ApplicationShell>(*engine, std::move(options));
        shell->start(LaunchRequest::fromArguments(arguments));
    }
    shell::WindowManager& windows() { return shell->windows(); }
    std::size_t windowCount() { return windows().mainWindowRequests().size(); }

    // A review of one incoming duplicate (a new file and its library copy) stored in the database.
    IncomingReviewRequest seedReview(const std::string& name) {
        fs::create_directories(dir.path() / "inbox");
        fs::create_directories(dir.path() / "library");
        auto file = [&](const std::string& id, const fs::path& path) {
            // The file has to be on disk before its identity is captured two lines below.
            std::ofstream(path) << "video " << id;
            VideoAsset asset = test::AssetBuilder(id, path.string()).size(10);
            asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
            return asset;
        };
        IncomingDuplicateEvent event;
        event.id = name;
        event.newAsset = file(name + "-new", dir.path() / "inbox" / (name + ".mp4"));
        event.matchedAssets = {file(name + "-old", dir.path() / "library" / (name + ".mp4"))};
        event.decisions = {test::decision(event.newAsset.id, event.matchedAssets[0].id, MatchKind::exact, 1)};
        // The recommendation comes from the program's own policy, so the stored event carries the
        // advice that the policy gives for these two assets and not an invented one.
        const auto advice = IncomingDuplicatePolicy::recommendation(event.allAssets());
        event.recommendedKeepAssetID = advice.keepAssetID;
        event.recommendedTrashAssetIDs = advice.trashAssetIDs;
        // A model of its own does the writing and is gone when this returns, before the test
        // launches the shell. The event is saved first because the review names it by its ID.
        auto seeder = makeModel();
        seeder->libraryStore().saveIncomingDuplicateEvent(event);
        return seeder->libraryStore().createIncomingReview({event.id});
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<shell::ApplicationShell> shell;
    // Set it before launch(): it decides whether the environment keeps the fixture's scripted
    // dialogs or leaves the program to show its own.
    bool desktopPanels = false;
    // What the update side replies to a quit: terminateNow lets it go on, cancel refuses it,
    // terminateLater leaves it waiting for deferredAnswer.
    Reply quitReply = Reply::terminateNow;
    // Counts how often a quit asked the update side. Ends that must not ask, such as a signal or a
    // relaunch, leave it at 0.
    int quitQuestions = 0;
    int exits = 0;
    SoftwareUpdateManager* updates = nullptr; // the menus' and the settings' update manager
    // The callback of the latest question; calling it with true lets a waiting quit go on.
    std::function<void(bool)> deferredAnswer;
    std::function<void(std::int64_t)> importGate; // every model's
};

TEST_F(ApplicationShellTest, ALaunchNamingAReviewOpensTheFirstWindowOnItWithoutRestoring) {
    const auto review = seedReview("e1");
    launch({"--tessalin-incoming-review=" + review.id.text()});
    ASSERT_EQ(windowCount(), 1U);
    // The window takes the review's ID as its own identity, which is how a later request for the
    // same review finds this window instead of opening another.
    EXPECT_EQ(windows().mainWindowRequests()[0], (MainWindowRequest{review.id, false, review.id}));
    ScanViewModel* model = windows().modelOf(windows().mainWindows()[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->offersRecoverableScan()) << "the window restores nothing";
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 1; }));
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(review));
    EXPECT_TRUE(windows().mainWindows()[0]->isVisible());
    // The groups reach the model before the view that shows them need exist, so the item is waited
    // for separately.
    QQuickItem* results = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        results = test::findItem(windows().mainWindows()[0]->contentItem(), QStringLiteral("contentResults"));
        return results != nullptr;
    }));
    EXPECT_TRUE(results->isVisible()) << "the window shows the review's duplicates";

    // The review argument counts for the first window alone: a window opened later neither shows
    // the review nor restores the last analysis.
    windows().openMainWindow();
    ASSERT_EQ(windowCount(), 2U);
    EXPECT_FALSE(windows().mainWindowRequests()[1].restoresLastAnalysis);
    EXPECT_FALSE(windows().mainWindowRequests()[1].incomingReviewID.has_value());
}

TEST_F(ApplicationShellTest, ALaunchLinkIsOpenedOnceTheFirstWindowIsUp) {
    const auto review = seedReview("e1");
    // The agent's click passes the argument and the link: the link fronts the window the argument opened.
    launch({"--tessalin-incoming-review=" + review.id.text(), review.url()});
    // The condition is never true, so this waits the full 50 ms with the event loop running: time
    // enough for a wrongly opened second window to appear before the count.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    ASSERT_EQ(windowCount(), 1U);
    EXPECT_EQ(windows().mainWindowRequests()[0], (MainWindowRequest{review.id, false, review.id}));
    shell.reset();
    engine.reset();

    // The link alone: the first window restores as usual and a second one opens on the review.
    launch({review.url()});
    ASSERT_TRUE(test::waitUntil([&] { return windowCount() == 2U; }));
    EXPECT_TRUE(windows().mainWindowRequests()[0].restoresLastAnalysis);
    EXPECT_EQ(windows().mainWindowRequests()[1], (MainWindowRequest{review.id, false, review.id}));
}

// Text that is no UUID makes the argument count for nothing: the window opens as if none had been
// given and still offers the last scan.
TEST_F(ApplicationShellTest, AMalformedReviewArgumentRestoresAsUsual) {
    launch({"--tessalin-incoming-review=E621E1F8-not-a-uuid"});
    ASSERT_EQ(windowCount(), 1U);
    const MainWindowRequest first = windows().mainWindowRequests()[0];
    EXPECT_TRUE(first.restoresLastAnalysis);
    EXPECT_FALSE(first.incomingReviewID.has_value());
    EXPECT_TRUE(windows().modelOf(windows().mainWindows()[0])->offersRecoverableScan());
}

TEST_F(ApplicationShellTest, ALaterLaunchRoutesItsReviewToExactlyOneWindow) {
    const auto review = seedReview("e1");
    launch({});
    windows().openMainWindow();
    windows().openMainWindow();
    ASSERT_EQ(windowCount(), 3U);

    LaunchRequest other;
    // Carries the right review ID in a web address. The form of the link has to match as well, not
    // just the ID at its end.
    other.urls = {"https://example.org/incoming-review/" + review.id.text()};
    shell->handleForwardedLaunch(other);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(windowCount(), 3U) << "a link of another form does nothing";

    LaunchRequest link;
    link.urls = {review.url()};
    shell->handleForwardedLaunch(link);
    // With three windows open, a link handled by each of them would bring the count to 6. It must
    // be 4, and already when the call returns.
    ASSERT_EQ(windowCount(), 4U) << "one window reacted";
    const MainWindowRequest expected{review.id, false, review.id};
    EXPECT_EQ(windows().mainWindowRequests()[3], expected);
    QQuickWindow* reviewWindow = windows().mainWindows()[3];
    ScanViewModel* model = windows().modelOf(reviewWindow);
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 1; }));

    // Hidden first, so that bringing the window forward has to show it again and not merely raise
    // it.
    reviewWindow->hide();
    shell->handleForwardedLaunch(link);
    EXPECT_EQ(windowCount(), 4U) << "the window for that review comes forward";
    EXPECT_TRUE(reviewWindow->isVisible());

    // The user finishes the review: the window keeps its model under a fresh identity.
    model->setIncomingReviewRequest(std::nullopt);
    // The identity has to change here: if the window kept the review's ID, the next request for
    // that review would front this window, which no longer shows it.
    EXPECT_NE(windows().mainWindowRequests()[3].id, review.id);
    EXPECT_FALSE(windows().mainWindowRequests()[3].incomingReviewID.has_value());
    // The other way in: a request posted inside the application, not forwarded from a second
    // launch, must lead to the same kind of window.
    ApplicationNotificationCenter::shared().postOpenReview(review);
    ASSERT_TRUE(test::waitUntil([&] { return windowCount() == 5U; })) << "the same review opens a new window";
    EXPECT_EQ(windows().mainWindowRequests()[4], expected);
}

TEST_F(ApplicationShellTest, APlainLaterLaunchReopensAndShowsTheHiddenFirstWindow) {
    // The background mode is recorded for the whole process and has to be set before the shell
    // makes its first window. TearDown() clears it again.
    TessalinLaunchMode::configureApplicationForLaunch({"--tessalin-monitor-background"}, SharedAppContainer::userDefaults());
    launch({"--tessalin-monitor-background"});
    ASSERT_EQ(windowCount(), 1U);
    QQuickWindow* first = windows().mainWindows()[0];
    EXPECT_FALSE(first->isVisible()) << "a background launch keeps its first window hidden";
    EXPECT_FALSE(windows().hasVisibleWindows());

    // A request without links stands for the user starting the program once more.
    shell->handleForwardedLaunch(LaunchRequest{});
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(windowCount(), 1U) << "the hidden window was shown, no other opened";
    windows().openMainWindow();
    EXPECT_TRUE(windows().mainWindows()[1]->isVisible()) << "later windows show at once";
}

TEST_F(ApplicationShellTest, ClosingTheLastVisibleWindowGoesThroughTheQuit) {
    launch({});
    windows().openMainWindow();
    QQuickWindow* second = windows().mainWindows()[1];
    // Another window is still visible, so this close ends just the one window and the update side
    // is not asked.
    second->close();
    ASSERT_TRUE(test::waitUntil([&] { return windowCount() == 1U; }));
    EXPECT_EQ(quitQuestions, 0);

    QQuickWindow* last = windows().mainWindows()[0];
    // Both replies must leave the window open at the moment close() returns. They differ
    // afterwards: cancel ends the matter, while terminateLater leaves a quit that the stored
    // answer can still complete.
    for (const Reply reply : {Reply::cancel, Reply::terminateLater}) {
        quitReply = reply;
        last->close();
        EXPECT_TRUE(last->isVisible()) << "the quit was refused or waits";
        EXPECT_EQ(windowCount(), 1U);
        EXPECT_EQ(exits, 0);
    }
    EXPECT_EQ(quitQuestions, 2);
    // This is the callback from the second round, the one that replied terminateLater; the two
    // closes asked one question each.
    deferredAnswer(true);
    EXPECT_EQ(exits, 0) << "the windows close on the next turn of the loop";
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    EXPECT_EQ(windowCount(), 0U);
    EXPECT_TRUE(QGuiApplication::allWindows().isEmpty());
}

// Quit from the menu item, from Ctrl+Q and from a termination signal: every window closes once the
// handler that asked has returned (deleting the window inside its own menu handler aborts the
// process), and the event loop ends once. A signal quits without asking the update side.
TEST_F(ApplicationShellTest, QuitClosesEveryWindowAfterTheHandlerThatAskedReturned) {
    const struct {
        const char* name;
        // How often the update side must be asked in this case.
        int questions;
    } cases[] = {{"the menu's Quit", 1}, {"Ctrl+Q", 1}, {"SIGTERM", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the launch and read after the shell and engine are gone, so that it also
        // catches QML warnings raised while the windows are torn down, such as bindings that reach
        // for a deleted object.
        test::QmlWarnings warnings;
        quitQuestions = 0;
        exits = 0;
        launch({});
        windows().openMainWindow();
        // Settings and help are open too, so the quit has to close other kinds of windows besides
        // the main ones.
        windows().openSettings();
        windows().openWindow(QStringLiteral("help-guide"));
        QQuickWindow* window = windows().mainWindows()[0];
        const std::string name = c.name;
        if (name == "the menu's Quit") {
            // The action is triggered through the object itself, so the menu need not be open on
            // the screen.
            QObject* quit = findObject(window, QStringLiteral("quitAction"));
            ASSERT_NE(quit, nullptr);
            QMetaObject::invokeMethod(quit, "trigger");
        } else if (name == "Ctrl+Q") {
            window->requestActivate();
            ASSERT_TRUE(test::pressKey(findObject(window, QStringLiteral("quitAction")), Qt::Key_Q, Qt::ControlModifier));
        } else {
            // The handler must be in place before the signal is raised, or SIGTERM would end the
            // test program itself. The wait belongs in this block because the handler goes at its
            // end, and the quit has to have reached the shell by then.
            shell::TerminationSignals signalHandler([this] { shell->quitWithoutWaiting(); });
            ::raise(SIGTERM);
            ASSERT_TRUE(test::waitUntil([&] { return shell->isQuitting(); }));
        }
        ASSERT_TRUE(test::waitUntil([&] { return exits > 0; }));
        // Keeps the loop turning after the first exit, so that a second one would be counted.
        test::spin(std::chrono::milliseconds(50));
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(quitQuestions, c.questions);
        EXPECT_EQ(windowCount(), 0U);
        EXPECT_TRUE(QGuiApplication::allWindows().isEmpty());
        shell.reset();
        engine.reset();
        EXPECT_TRUE(warnings.qmlMessages().isEmpty()) << warnings.qmlMessages().join(QLatin1Char('\n')).toStdString();
    }
}

// A quit while a scan archive is imported: the import is asked to stop, and the window stays, its
// card showing, until the import has ended; then every window closes and the event loop ends once.
// The import keeps the entries it stored before the quit, each one whole.
TEST_F(ApplicationShellTest, AQuitDuringAnImportStopsItAndClosesTheWindowsOnlyOnceItEnded) {
    const fs::path library = dir.path() / "library";
    fs::create_directories(library);
    ScanArchive archive;
    {
        // The archive is made from a database in a folder of its own, so nothing it holds is in
        // the shell's database before the import.
        FingerprintStore source(FingerprintStore::databasePath(dir.path() / "source"));
        for (const char* name : {"a", "b", "c"}) {
            const fs::path file = library / (std::string(name) + ".mov");
            std::ofstream(file) << "video " << name;
            // The size matches the file: "video " and one letter make 7 bytes. The hash below is
            // taken over the same text, so the record agrees with what is on disk.
            VideoAsset asset = test::AssetBuilder(name, file.string()).size(7);
            asset.exactHash = Sha256::hexDigest("video " + std::string(name));
            source.save(asset, std::nullopt);
        }
        archive = source.exportScanArchive({}, {}, {library.string()}, "1");
    }
    const fs::path archivePath = dir.path() / "scan.veradon-scan.json";
    ScanArchiveFile::write(archive, archivePath);

    // Shared by the import, the stop callback and the test, with the mutex guarding the three
    // flags. It is held by shared pointer because the gate is stored in the fixture and outlives
    // this test's body.
    struct Hold {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool held = false;
        bool sawStop = false;
        bool released = false;
    };
    auto hold = std::make_shared<Hold>();
    // Holds the second entry until the test lets it go, noting when the quit asked it to stop.
    importGate = [hold](std::int64_t entry) {
        // Entries count from 1: "a" passes and is stored, "b" waits here before it is stored, and
        // "c" is not reached.
        if (entry != 2) return;
        std::unique_lock lock(hold->mutex);
        // The lock is kept from here until wait() lets go of it. The test therefore cannot see
        // this flag, and so cannot ask for the quit, before the stop callback is registered. A
        // stop requested earlier would run the callback inside its constructor, where it would
        // lock a mutex this thread already holds.
        hold->held = true;
        const std::stop_callback stopped(cancellation::currentToken(), [hold] {
            {
                std::lock_guard stopLock(hold->mutex);
                hold->sawStop = true;
            }
            hold->changed.notify_all();
        });
        // Waits for the release alone and not for the stop. The import thus stays unfinished after
        // it was told to stop, which is the state the test has to look at.
        hold->changed.wait(lock, [&] { return hold->released; });
    };
    // Reads one flag under the lock; the member pointer picks which.
    const auto state = [hold](bool Hold::*flag) {
        std::lock_guard lock(hold->mutex);
        return (*hold).*flag;
    };

    launch({});
    ScanViewModel* model = windows().modelOf(windows().mainWindows()[0]);
    ASSERT_NE(model, nullptr);
    // Both answers are queued before the import starts, in the order it asks: first the archive to
    // open, then the folder in which its files are found.
    dialogs->fileAnswers.push_back(FileURL(archivePath.string()));
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(library.string(), true)}); // the relink panel
    model->importScanArchive([](auto, auto) {});
    ASSERT_TRUE(test::waitUntil([&] { return state(&Hold::held); }));

    shell->requestQuit();
    // Releasing the entry has to wait for this. When the gate returns, the stop callback is
    // removed while the mutex is held, and removal waits for a callback that is still running; one
    // that had yet to take the mutex would then block both sides.
    ASSERT_TRUE(test::waitUntil([&] { return state(&Hold::sawStop); }));
    // Two turns of the loop in which a quit that did not wait for the import would close the
    // window.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 0) << "the import still runs";
    EXPECT_EQ(windowCount(), 1U);
    EXPECT_TRUE(windows().mainWindows()[0]->isVisible());
    EXPECT_TRUE(model->isImportingScanArchive());

    {
        std::lock_guard lock(hold->mutex);
        hold->released = true;
    }
    hold->changed.notify_all();
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    EXPECT_EQ(windowCount(), 0U);
    EXPECT_TRUE(QGuiApplication::allWindows().isEmpty());

    // Opens the shell's database a second time to see what was really stored. "a" was written
    // before the quit; "b" was let go with its stop already requested, so it must be absent, and
    // so must "c".
    FingerprintStore imported(databasePath());
    EXPECT_TRUE(imported.cachedAsset(FileURL((library / "a.mov").string())));
    EXPECT_FALSE(imported.cachedAsset(FileURL((library / "b.mov").string()))) << "stopped before it was stored";
    EXPECT_FALSE(imported.cachedAsset(FileURL((library / "c.mov").string())));
}

// After Install and Relaunch the application ends as a quit does, without asking the update side
// (the update is installed), and names the program to start in its place.
TEST_F(ApplicationShellTest, ARelaunchClosesEveryWindowAndNamesTheNewProgram) {
    launch({});
    windows().openSettings();
    EXPECT_FALSE(shell->relaunchProgram());
    shell->relaunch("/opt/veradon/current/bin/veradon");
    shell->relaunch("/elsewhere/veradon"); // already ending: the first one stays
    // The relaunch returns before the windows are closed, so the end is waited for just as after a
    // quit.
    ASSERT_TRUE(test::waitUntil([&] { return exits > 0; }));
    EXPECT_EQ(quitQuestions, 0);
    EXPECT_EQ(windowCount(), 0U);
    EXPECT_TRUE(QGuiApplication::allWindows().isEmpty());
    EXPECT_EQ(shell->relaunchProgram(), fs::path("/opt/veradon/current/bin/veradon"));
}

// A build that cannot update itself (no feed: the manager never starts) has no update dialog, and
// its Help menu item stays disabled.
TEST_F(ApplicationShellTest, WithoutARunningUpdateManagerTheUpdateDialogIsUnreachable) {
    SoftwareUpdateManager::Environment environment;
    environment.testMode = false; // starts, and fails on this build's empty feed
    SoftwareUpdateManager manager(environment);
    manager.start();
    ASSERT_FALSE(manager.isAvailable());
    // No manager and a manager that failed to start must look the same to the user, so both go
    // through the same checks.
    for (SoftwareUpdateManager* candidate : {static_cast<SoftwareUpdateManager*>(nullptr), &manager}) {
        updates = candidate;
        launch({});
        EXPECT_EQ(windows().openWindow(QStringLiteral("software-update")), nullptr);
        MainWindowCommands* commands = windows().commandsOf(windows().mainWindows()[0]);
        ASSERT_NE(commands, nullptr);
        EXPECT_FALSE(commands->isEnabled(QStringLiteral("checkForUpdates")));
        // Triggered although it is disabled: the command itself has to refuse, because a shortcut
        // or a stale menu could still reach it.
        commands->trigger(QStringLiteral("checkForUpdates"));
        EXPECT_EQ(windows().singletonWindow(QStringLiteral("software-update")), nullptr);
        shell.reset();
        engine.reset();
    }
    // The manager is local to this test, so the fixture's pointer must not outlast it.
    updates = nullptr;
}

// Settings › General's "Check for Updates…" gives the Help menu's answer: the check starts and the
// update dialog opens on it ("Checking for updates…"), then shows the check's outcome.
TEST_F(ApplicationShellTest, CheckForUpdatesInTheSettingsOpensTheUpdateDialogOnTheCheck) {
    // The update engine is given the first key. A feed signed with the second one is well formed,
    // yet its signature does not match, which the third case relies on.
    const test::Ed25519KeyPair key;
    const test::Ed25519KeyPair stranger;
    const struct {
        const char* name;
        // The same number is the installed build and the current version's last part: 10 against
        // 2.10 is not newer, while 12 is offered as 2.12.
        std::uint64_t build;                 // of the release the feed offers (this build is 10)
        const test::Ed25519KeyPair* signer;  // of the feed
        const char* outcome;                 // the dialog's title once the feed is read
    } cases[] = {
        {"nothing newer", 10, &key, "Veradon is up to date."},
        {"a newer release", 12, &key, "Veradon 2.12 is available."},
        {"a feed signed by another key", 12, &stranger, "The update did not complete."},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets its own folder (updates-1, updates-2, updates-3), so an installation or
        // a download left by one round cannot influence the next.
        const fs::path folder = dir.path() / ("updates-" + std::to_string(++round));
        auto transport = std::make_shared<test::FakeUpdateTransport>();
        const std::string archive = test::makeArchive(test::releaseItems(c.build));
        transport->serve(test::kArchiveAddress, archive);
        // The manifest is built from the very archive served above, so the two agree in every
        // round and the signer and the build number are what differ between the cases.
        transport->serve(test::kFeedAddress, test::signedFeed(*c.signer, test::manifestJSON(c.build, archive)));
        // Each transfer waits after its first piece until it is released.
        transport->hold(test::kFeedAddress);
        transport->hold(test::kArchiveAddress);
        // Declared before the manager, whose environment holds its address, so that it is
        // destroyed after it.
        UpdateInstallationGate gate;
        SoftwareUpdateManager::Environment environment;
        environment.gate = &gate;
        environment.databaseURL = databasePath();
        environment.monitorEnabled = [] { return false; };
        environment.currentVersion = "2.10";
        // Puts the fake transport, the key and a made-up installation of build 10 into the
        // environment, so that the check runs against these instead of the network and the real
        // program folder.
        test::useTestEngine(environment, key, transport, test::makeInstallation(folder / "opt", 10), folder);
        SoftwareUpdateManager manager(environment);
        manager.start();
        ASSERT_TRUE(manager.canCheckForUpdates());
        updates = &manager;
        launch({});

        QQuickWindow* settings = windows().openSettings();
        ASSERT_NE(settings, nullptr);
        QObject* button = findObject(settings, QStringLiteral("checkForUpdatesButton"));
        ASSERT_NE(button, nullptr);
        // The view may still be loading or moving, and a click on a button that cannot yet take
        // one would prove nothing.
        ASSERT_TRUE(test::waitUntilReady(button, test::Input::pointer));
        QMetaObject::invokeMethod(button, "clicked");
        // Looked up without a wait: the dialog has to be open by the time the button's handler
        // returns, not when the check has an answer.
        QQuickWindow* dialog = windows().singletonWindow(QStringLiteral("software-update"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        const auto title = [&] { return findObject(dialog, QStringLiteral("updateTitle"))->property("text").toString(); };
        EXPECT_EQ(title(), "Checking for updates…");
        // One waiting transfer means that the feed's download has begun and is being held. The
        // title is read again then, since the first reading could have come before the check did
        // anything.
        ASSERT_TRUE(test::waitUntil([&] { return transport->waitingTransfers() == 1; }));
        EXPECT_EQ(title(), "Checking for updates…");

        transport->release(test::kFeedAddress);
        ASSERT_TRUE(test::waitUntil([&] { return title() == QString::fromUtf8(c.outcome); })) << title().toStdString();
        // A round that goes on to fetch the archive is held a second time, which keeps the "is
        // available" title readable. Releasing the archive lets it reach the last state.
        if (manager.checkStatus().phase == UpdateCheckStatus::Phase::downloading) {
            transport->release(test::kArchiveAddress);
            ASSERT_TRUE(test::waitUntil([&] { return title() == "Veradon 2.12 is ready to install."; })) << title().toStdString();
        }
        // The shell was given a pointer to the manager, which is destroyed at the end of this
        // round, so the shell has to go first.
        shell.reset();
        engine.reset();
        updates = nullptr;
    }
}

TEST_F(ApplicationShellTest, CtrlOLoadsAScanOnceAndTheMenusActOnTheirWindow) {
    launch({});
    QQuickWindow* window = windows().mainWindows()[0];
    MainWindowCommands* commands = windows().commandsOf(window);
    ASSERT_NE(commands, nullptr);
    // A window's commands act on that window's own model, whichever window happens to have the
    // focus.
    EXPECT_EQ(commands->focusedModel(), windows().modelOf(window));
    int imports = 0;
    // Takes the place of the real import, which would ask for a file, and reports the end at once
    // with no result and no error. What the test counts is how often the shortcut gets here.
    commands->setArchiveImporter([&](ScanViewModel&, MainWindowCommands::ArchiveImportDone done) {
        ++imports;
        done(std::nullopt, nullptr);
    });
    // Ctrl+O acts once the window has the keyboard and "Load Scan..." is enabled, which it is not
    // while the window restores the last analysis.
    window->requestActivate();
    ASSERT_TRUE(test::pressKey(findObject(window, QStringLiteral("loadScanAction")), Qt::Key_O, Qt::ControlModifier));
    ASSERT_TRUE(test::waitUntil([&] { return imports > 0; }));
    test::spin(std::chrono::milliseconds(100)); // a window in which a second load would show
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(windows().focusedModel(), windows().modelOf(window));

    ASSERT_TRUE(test::pressKey(findObject(window, QStringLiteral("newWindowAction")), Qt::Key_N, Qt::ControlModifier));
    EXPECT_EQ(windowCount(), 2U) << "Ctrl+N opens a new window";
}

TEST_F(ApplicationShellTest, TheOtherWindowsExistOnceEach) {
    launch({});
    const struct {
        const char* identifier;
        const char* content;
        // Tells the two kinds of window apart: the help window is hidden and shown again as the
        // same object, while the duplicates window is replaced, so its content is built anew.
        bool keptWhenHidden; // else made anew when opened after hiding
    } cases[] = {{"help-guide", "helpGuideView", true}, {"incoming-duplicates", "incomingDuplicatesView", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // A QPointer becomes null when the window is deleted, so the old window can still be
        // watched after a new one has taken its place.
        QPointer<QQuickWindow> window = windows().openWindow(c.identifier);
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->findChild<QQuickItem*>(c.content), nullptr);
        EXPECT_EQ(windows().openWindow(c.identifier), window.data()) << "opening a shown window fronts it";
        window->hide();
        QQuickWindow* again = windows().openWindow(c.identifier);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isVisible());
        if (c.keptWhenHidden) {
            EXPECT_EQ(again, window.data());
        } else {
            // The old window goes on a later turn of the event loop, not inside openWindow(), so
            // its end is waited for.
            EXPECT_TRUE(test::waitUntilDeleted(window));
        }
    }
    EXPECT_EQ(windows().openWindow("no-such-window"), nullptr);
    QQuickWindow* settings = windows().openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->findChild<QQuickItem*>("settingsView"), nullptr);

    QQuickWindow* about = windows().showAbout();
    ASSERT_NE(about, nullptr);
    auto* name = about->findChild<QQuickItem*>("aboutName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString().toStdString(), "Veradon");
    auto* version = about->findChild<QQuickItem*>("aboutVersion");
    ASSERT_NE(version, nullptr);
    // The version is searched for within the label, which may carry other text around it.
    EXPECT_NE(version->property("text").toString().toStdString().find(bundleInformation()["CFBundleShortVersionString"].get<std::string>()),
              std::string::npos);
}

// The program sets its own folder panels for every window's model and for the application-wide
// model behind the settings window; each opens over the window the user works in, and Cancel
// changes nothing.
TEST_F(ApplicationShellTest, EveryModelGetsTheProgramsPanelsOverTheWindowInUse) {
    // Has to come before launch(), since the models get their dialogs from the environment the
    // shell asks for.
    desktopPanels = true;
    launch({});
    QQuickWindow* main = windows().mainWindows()[0];
    ScanViewModel* model = windows().modelOf(main);
    const struct {
        const char* name;
        // Kept as a function so that the settings window is opened in its own round and not while
        // the table is built; in the first round the main window is the sole one.
        std::function<QQuickWindow*()> open;
        std::function<void()> ask;
        const char* accept;
        std::function<std::vector<std::string>()> result;
    } cases[] = {
        {"a main window's protected folders", [&] { return main; }, [&] { model->chooseProtectedFolder(); }, "Protect",
         [&] { return model->protectedFolders(); }},
        {"the settings window's preferred folders", [&] { return windows().openSettings(); },
         [&] { shell->runtimeModel().choosePreferredKeeperFolder(); }, "Prefer",
         [&] { return shell->runtimeModel().preferredKeeperFolders(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow* window = c.open();
        ASSERT_NE(window, nullptr);
        // The panel goes to the window in use, so this window has to be active before the question
        // is asked.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        c.ask();
        QPointer<QObject> panel;
        // The search starts at the expected window, so finding the panel there also proves that it
        // opened over the right one.
        ASSERT_TRUE(test::waitUntil([&] { return (panel = window->findChild<QObject*>(QStringLiteral("folderPanel"))); }));
        EXPECT_EQ(panel->property("acceptLabel").toString(), QString::fromUtf8(c.accept));
        EXPECT_TRUE(panel->property("visible").toBool());
        // The same as the user's Cancel. The protected or preferred folders are empty beforehand
        // and must still be empty afterwards.
        QMetaObject::invokeMethod(panel, "reject");
        ASSERT_TRUE(test::waitUntilDeleted(panel)) << "an answered panel goes";
        EXPECT_TRUE(c.result().empty()) << "Cancel changes nothing";
    }
}

// The Help shortcut fires whether the keyboard sends "/" or "?" with Shift and Ctrl.
TEST_F(ApplicationShellTest, TheHelpShortcutFiresForSlashAndForQuestionMark) {
    // On a keyboard where "?" is Shift and "/", the same press can arrive as either key. Each has
    // its own trigger, and both are pressed here with Ctrl and Shift.
    const struct {
        Qt::Key key;
        const char* trigger; // the action or shortcut the key fires
    } cases[] = {{Qt::Key_Slash, "helpAction"}, {Qt::Key_Question, "helpQuestionShortcut"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        launch({});
        QQuickWindow* window = windows().mainWindows()[0];
        window->requestActivate();
        ASSERT_TRUE(test::pressKey(findObject(window, QString::fromLatin1(c.trigger)), c.key, Qt::ControlModifier | Qt::ShiftModifier));
        ASSERT_TRUE(test::waitUntil([&] {
            QQuickWindow* help = windows().singletonWindow(QStringLiteral("help-guide"));
            return help && help->isVisible();
        }));
        // Each key gets a new shell, or the help window opened by the first key would satisfy the
        // check for the second.
        shell.reset();
        engine.reset();
    }
}

// Closed and opened again, the settings window starts without its notice or alert and the review
// window is made anew (it reads the events again); the help window is the same one. The settings
// window follows the desktop's reduced motion, and its archive actions work on the main window
// that had the focus last.
TEST_F(ApplicationShellTest, ReopenedWindowsStartFreshAndTheSettingsFollowTheFocusedMainWindow) {
    for (const char* reduce : {"1", "0"}) {
        SCOPED_TRACE(reduce);
        // Set before the launch, so the settings view finds it when it is made; the variable is
        // restored at the end of each round.
        test::ScopedEnvironmentVariable motion("VERADON_REDUCE_MOTION", reduce);
        launch({});
        QQuickWindow* settings = windows().openSettings();
        ASSERT_NE(settings, nullptr);
        auto* view = settings->findChild<QQuickItem*>(QStringLiteral("settingsView"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->property("reduceMotion").toBool(), std::string(reduce) == "1");
        shell.reset();
        engine.reset();
    }

    launch({});
    QQuickWindow* first = windows().mainWindows()[0];
    QPointer<QQuickWindow> settings = windows().openSettings();
    // Gives null when the window has no settings view, which the callers assert on before they use
    // the controller.
    auto controllerOf = [](QQuickWindow* window) {
        auto* view = window->findChild<QQuickItem*>(QStringLiteral("settingsView"));
        return view ? view->property("controller").value<SettingsController*>() : nullptr;
    };
    SettingsController* controller = controllerOf(settings.data());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->archiveModel(), windows().modelOf(first));
    // Leaves an alert open on purpose: a settings window that was merely hidden and shown again
    // would still have it.
    controller->requestConfirmation(QStringLiteral("forget-folders"));
    ASSERT_TRUE(controller->confirmation().has_value());

    QQuickWindow* second = windows().openMainWindow();
    second->requestActivate();
    // Focus changes arrive through the event loop, so the model to expect is settled only once the
    // window has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    EXPECT_EQ(controller->archiveModel(), windows().modelOf(second)) << "the focused main window's model";
    settings->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings.data()));
    // Settings is no main window, so giving it the focus must not change the target, or its
    // archive actions would lose their model whenever the user clicks into it.
    EXPECT_EQ(controller->archiveModel(), windows().modelOf(second)) << "the settings window keeps the last main window";

    settings->close();
    // Opened again while the closed window may still await its deletion. The shell has to make a
    // new one here and not hand back the one that is going.
    QQuickWindow* reopened = windows().openSettings();
    ASSERT_TRUE(test::waitUntilDeleted(settings)) << "the closed window goes";
    SettingsController* fresh = controllerOf(reopened);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->confirmation().has_value());
    // The last focused main window is remembered outside the settings window: the new controller
    // works on the second window's model, not on the first one's.
    EXPECT_EQ(fresh->archiveModel(), windows().modelOf(second));

    QPointer<QQuickWindow> review = windows().openWindow(QStringLiteral("incoming-duplicates"));
    review->close();
    QQuickWindow* reviewAgain = windows().openWindow(QStringLiteral("incoming-duplicates"));
    ASSERT_TRUE(test::waitUntilDeleted(review));
    EXPECT_TRUE(reviewAgain->isVisible());

    QQuickWindow* help = windows().openWindow(QStringLiteral("help-guide"));
    help->close();
    // Compared by address: the help window survives its close and comes back as the same object.
    EXPECT_EQ(windows().openWindow(QStringLiteral("help-guide")), help);
}

// The view tests' screen is 1024 by 768 pixels. No window there asks for more than the screen holds
// with the window manager's title bar and borders: the main window with its sidebar, at the start
// and when the sidebar comes back over results, and the other windows.
TEST_F(ApplicationShellTest, EveryWindowFitsASmallScreenWithTheSidebarShown) {
    launch({});
    QQuickWindow* main = windows().mainWindows()[0];
    const QRect available = main->screen()->availableGeometry();
    // The limits below mean something only on this screen size, so a different one stops the test.
    ASSERT_EQ(available.size(), QSize(1024, 768));
    // Checks the minimum size as well as the present one, since a window that fits now could still
    // refuse to shrink. Width may take the whole screen, but height must stay below it to leave
    // room for a title bar: 1024 by 767 passes, 1024 by 768 does not.
    auto fits = [&](QQuickWindow* window) -> ::testing::AssertionResult {
        const QSize minimum = window->minimumSize();
        if (minimum.width() > available.width() || minimum.height() >= available.height()) {
            return ::testing::AssertionFailure() << window->objectName().toStdString() << " needs at least "
                                                 << minimum.width() << " by " << minimum.height();
        }
        if (window->width() > available.width() || window->height() >= available.height()) {
            return ::testing::AssertionFailure() << window->objectName().toStdString() << " is " << window->width()
                                                 << " by " << window->height();
        }
        return ::testing::AssertionSuccess();
    };
    auto* content = main->findChild<ContentViewController*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->sidebarShown());
    EXPECT_TRUE(fits(main)) << "at the start";

    // Results hide the sidebar; its button brings it back.
    MatchGroup group{"g", {test::AssetBuilder("a", "/v/a.mp4"), test::AssetBuilder("b", "/v/b.mp4")}, {}, "a"};
    // The group is set on the model directly, without a scan. Its arrival is what hides the
    // sidebar.
    windows().modelOf(main)->setGroups(std::make_shared<const std::vector<MatchGroup>>(std::vector<MatchGroup>{group}));
    ASSERT_TRUE(test::waitUntil([&] { return !content->sidebarShown(); }));
    content->setSidebarShown(true);
    // The sidebar's return can change the window's minimum size, so the layout has to settle
    // before it is measured.
    test::QmlHarness::settle();
    EXPECT_TRUE(fits(main)) << "with the sidebar back over results";

    EXPECT_TRUE(fits(windows().openSettings()));
    EXPECT_TRUE(fits(windows().openWindow(QStringLiteral("help-guide"))));
    EXPECT_TRUE(fits(windows().openWindow(QStringLiteral("incoming-duplicates"))));
}

TEST(WindowChromeTest, TheMinimumSizeLeavesRoomForTheFrameOnTheScreen) {
    // Left, top, right and bottom: together this frame takes 4 pixels of width and 32 of height,
    // which is less than the 8 by 40 that are set aside in any case.
    const QMargins measured{2, 30, 2, 2};
    // In each direction the result is the smaller of the wished minimum and the available size
    // less the frame, with at least 8 by 40 counted for the frame. On 1366 by 740 the width stays
    // 1080, while the height drops from 820 to 740 - 40 = 700. A measured frame of 20 by 60
    // exceeds the allowance and is taken off whole: 1024 by 768 leaves 1004 by 708. Without a
    // known screen, the empty rectangle, the minimum stays as it is.
    const struct {
        QSize minimum;
        QRect available;
        QMargins frame;
        QSize expected;
    } cases[] = {
        {{1080, 820}, {0, 0, 1920, 1050}, measured, {1080, 820}},
        {{1080, 820}, {0, 0, 1366, 740}, measured, {1080, 740 - 36 - 4}},
        {{1080, 820}, {0, 0, 1024, 768}, measured, {1024 - 8, 768 - 40}},
        // A frame larger than the allowance counts as measured.
        {{1080, 820}, {0, 0, 1024, 768}, {10, 50, 10, 10}, {1024 - 20, 768 - 60}},
        // 1920 by 1080 at scale factor 2, with a panel of 32 pixels.
        {{1184, 820}, {0, 32, 960, 508}, {}, {960 - 8, 508 - 40}},
        // The settings window's first size (780 by 640) there: 1560 by 936 pixels of the 1080.
        {{780, 640}, {0, 32, 960, 508}, {}, {780, 508 - 40}},
        {{1080, 820}, QRect(), measured, {1080, 820}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::WindowChrome::clampedMinimum(c.minimum, c.available, c.frame), c.expected) << c.available.width();
    }
}

} // namespace
} // namespace veradon
