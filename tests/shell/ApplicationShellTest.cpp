#include <gtest/gtest.h>

#include <fstream>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/launch/BundleInformation.hpp"
#include "app/presenters/MainWindowCommands.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/TessalinLaunchMode.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/store/FingerprintStore.hpp"
#include "shell/ApplicationShell.hpp"
#include "shell/ShellSetup.hpp"
#include "shell/ViewTest.hpp"
#include "shell/WindowChrome.hpp"
#include "shell/WindowManager.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Reply = TerminationHandler::Reply;

// The application shell in this process, offscreen, on a temporary database: windows, routing,
// menus and quitting, with the update side's answer to a quit scripted.
class ApplicationShellTest : public test::ViewTest {
protected:
    void TearDown() override {
        shell.reset();
        engine.reset();
        EXPECT_TRUE(QGuiApplication::allWindows().isEmpty()) << "every window goes with the shell";
        TessalinLaunchMode::resetForTesting();
        ViewTest::TearDown();
    }

    void launch(std::vector<std::string> arguments) {
        engine = std::make_unique<QQmlEngine>();
        shell::prepareEngine(*engine);
        shell::ApplicationShell::Options options;
        options.launchArguments = arguments;
        options.databaseURL = databasePath();
        options.environment = [this] { return environment(); };
        options.decideQuit = [this](std::function<void(bool)> answer) {
            ++quitQuestions;
            deferredAnswer = std::move(answer);
            return quitReply;
        };
        options.exitEventLoop = [this] { ++exits; };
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
        const auto advice = IncomingDuplicatePolicy::recommendation(event.allAssets());
        event.recommendedKeepAssetID = advice.keepAssetID;
        event.recommendedTrashAssetIDs = advice.trashAssetIDs;
        auto seeder = makeModel();
        seeder->libraryStore().saveIncomingDuplicateEvent(event);
        return seeder->libraryStore().createIncomingReview({event.id});
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<shell::ApplicationShell> shell;
    Reply quitReply = Reply::terminateNow;
    int quitQuestions = 0;
    int exits = 0;
    std::function<void(bool)> deferredAnswer;
};

TEST_F(ApplicationShellTest, ALaunchNamingAReviewOpensTheFirstWindowOnItWithoutRestoring) {
    const auto review = seedReview("e1");
    launch({"--tessalin-incoming-review=" + review.id.text()});
    ASSERT_EQ(windowCount(), 1U);
    EXPECT_EQ(windows().mainWindowRequests()[0], (MainWindowRequest{review.id, false, review.id}));
    ScanViewModel* model = windows().modelOf(windows().mainWindows()[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->offersRecoverableScan()) << "the window restores nothing";
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 1; }));
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(review));
    EXPECT_TRUE(windows().mainWindows()[0]->isVisible());
    auto* results = windows().mainWindows()[0]->findChild<QQuickItem*>("contentResults");
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible()) << "the window shows the review's duplicates";

    windows().openMainWindow();
    ASSERT_EQ(windowCount(), 2U);
    EXPECT_FALSE(windows().mainWindowRequests()[1].restoresLastAnalysis);
    EXPECT_FALSE(windows().mainWindowRequests()[1].incomingReviewID.has_value());
}

TEST_F(ApplicationShellTest, ALaunchLinkIsOpenedOnceTheFirstWindowIsUp) {
    const auto review = seedReview("e1");
    // The agent's click passes the argument and the link: the link fronts the window the argument opened.
    launch({"--tessalin-incoming-review=" + review.id.text(), review.url()});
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
    other.urls = {"https://example.org/incoming-review/" + review.id.text()};
    shell->handleForwardedLaunch(other);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(windowCount(), 3U) << "a link of another form does nothing";

    LaunchRequest link;
    link.urls = {review.url()};
    shell->handleForwardedLaunch(link);
    ASSERT_EQ(windowCount(), 4U) << "one window reacted";
    const MainWindowRequest expected{review.id, false, review.id};
    EXPECT_EQ(windows().mainWindowRequests()[3], expected);
    QQuickWindow* reviewWindow = windows().mainWindows()[3];
    ScanViewModel* model = windows().modelOf(reviewWindow);
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 1; }));

    reviewWindow->hide();
    shell->handleForwardedLaunch(link);
    EXPECT_EQ(windowCount(), 4U) << "the window for that review comes forward";
    EXPECT_TRUE(reviewWindow->isVisible());

    // The user finishes the review: the window keeps its model under a fresh identity.
    model->setIncomingReviewRequest(std::nullopt);
    EXPECT_NE(windows().mainWindowRequests()[3].id, review.id);
    EXPECT_FALSE(windows().mainWindowRequests()[3].incomingReviewID.has_value());
    ApplicationNotificationCenter::shared().postOpenReview(review);
    ASSERT_TRUE(test::waitUntil([&] { return windowCount() == 5U; })) << "the same review opens a new window";
    EXPECT_EQ(windows().mainWindowRequests()[4], expected);
}

TEST_F(ApplicationShellTest, APlainLaterLaunchReopensAndShowsTheHiddenFirstWindow) {
    TessalinLaunchMode::configureApplicationForLaunch({"--tessalin-monitor-background"}, SharedAppContainer::userDefaults());
    launch({"--tessalin-monitor-background"});
    ASSERT_EQ(windowCount(), 1U);
    QQuickWindow* first = windows().mainWindows()[0];
    EXPECT_FALSE(first->isVisible()) << "a background launch keeps its first window hidden";
    EXPECT_FALSE(windows().hasVisibleWindows());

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
    second->close();
    ASSERT_TRUE(test::waitUntil([&] { return windowCount() == 1U; }));
    EXPECT_EQ(quitQuestions, 0);

    QQuickWindow* last = windows().mainWindows()[0];
    for (const Reply reply : {Reply::cancel, Reply::terminateLater}) {
        quitReply = reply;
        last->close();
        EXPECT_TRUE(last->isVisible()) << "the quit was refused or waits";
        EXPECT_EQ(windowCount(), 1U);
        EXPECT_EQ(exits, 0);
    }
    EXPECT_EQ(quitQuestions, 2);
    deferredAnswer(true);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(windowCount(), 0U);

    shell->quitWithoutWaiting();
    EXPECT_EQ(quitQuestions, 2) << "a signal quits without asking";
    EXPECT_EQ(exits, 2);
}

TEST_F(ApplicationShellTest, CtrlOLoadsAScanOnceAndTheMenusActOnTheirWindow) {
    launch({});
    QQuickWindow* window = windows().mainWindows()[0];
    MainWindowCommands* commands = windows().commandsOf(window);
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->focusedModel(), windows().modelOf(window));
    int imports = 0;
    commands->setArchiveImporter([&](ScanViewModel&, MainWindowCommands::ArchiveImportDone done) {
        ++imports;
        done(std::nullopt, nullptr);
    });
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(windows().focusedModel(), windows().modelOf(window));

    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(windowCount(), 2U) << "Ctrl+N opens a new window";
}

TEST_F(ApplicationShellTest, TheOtherWindowsExistOnceEach) {
    launch({});
    const struct {
        const char* identifier;
        const char* content;
    } cases[] = {{"help-guide", "helpGuideView"}, {"incoming-duplicates", "incomingDuplicatesView"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        QQuickWindow* window = windows().openWindow(c.identifier);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->findChild<QQuickItem*>(c.content), nullptr);
        window->hide();
        EXPECT_EQ(windows().openWindow(c.identifier), window);
        EXPECT_TRUE(window->isVisible());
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
    EXPECT_NE(version->property("text").toString().toStdString().find(bundleInformation()["CFBundleShortVersionString"].get<std::string>()),
              std::string::npos);
}

TEST(WindowChromeTest, TheMinimumSizeFitsTheScreen) {
    const struct {
        QSize minimum;
        QRect available;
        QSize expected;
    } cases[] = {
        {{1080, 820}, {0, 0, 1920, 1050}, {1080, 820}},
        {{1080, 820}, {0, 0, 1366, 740}, {1080, 740}},
        {{1080, 820}, {0, 0, 1024, 600}, {1024, 600}},
        {{1080, 820}, QRect(), {1080, 820}},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::WindowChrome::clampedMinimum(c.minimum, c.available), c.expected);
}

} // namespace
} // namespace veradon
