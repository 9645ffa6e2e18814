// The update dialog over the real update manager and engine: a signed feed and a release served
// by the update tests' fake transport, a per-user installation in a temporary folder.

#include <gtest/gtest.h>

#include <QPointer>

#include "app/presenters/shell/UpdateDialogController.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "app/update/UpdateTestSupport.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/store/FingerprintStore.hpp"
#include "shell/QmlHarness.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Phase = UpdateCheckStatus::Phase;

// A test first calls publish, then openAndCheck, and then waits for a phase of the manager before
// it reads the dialog. Control runs from the dialog through the controller to the manager, which
// gets its feed and archive from the fake transport and installs below the temporary folder. Build
// 10 is installed at the start, so publishing 12 offers an update and publishing 10 does not.
class SoftwareUpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApplication();
        FingerprintStore store(databasePath); // the agent's stop needs the database
    }
    void TearDown() override { closeAll(); }
    // Tears down in the reverse order of creation, because the dialog holds a plain pointer to the
    // controller and the controller one to the manager. Resetting an empty pointer does nothing,
    // so TearDown may run this again after a test has done so itself. The lease is released last,
    // once the manager is gone.
    void closeAll() {
        harness.reset();
        controller.reset();
        manager.reset();
        MonitorClient::releaseInstallationLease();
    }

    // Serves a signed feed for build `build` and its archive (as served, or `servedArchive`).
    void publish(std::uint64_t build, std::optional<std::string> servedArchive = std::nullopt,
                 const test::Ed25519KeyPair* signer = nullptr) {
        // The manifest is always built from the real archive, while servedArchive replaces only
        // the bytes sent for the download. That is how a test gets a correctly signed feed whose
        // download does not match it. A null signer means the fixture's own key.
        archive = test::makeArchive(test::releaseItems(build));
        transport->serve(test::kArchiveAddress, servedArchive.value_or(archive));
        transport->serve(test::kFeedAddress, test::signedFeed(signer ? *signer : key, test::manifestJSON(build, archive)));
    }
    // Starts the manager, opens the dialog and starts the user's check, as the Help menu does.
    void openAndCheck() {
        // The manager is started before the dialog is built on it. A failed assertion in here
        // returns from this helper only, not from the test that called it.
        SoftwareUpdateManager::Environment environment;
        environment.gate = &gate;
        environment.databaseURL = databasePath;
        environment.monitorEnabled = [] { return false; };
        environment.pollInterval = std::chrono::milliseconds(50);
        // Only the text shown to the user; it is kept in step with the installed build 10.
        environment.currentVersion = "2.10";
        test::useTestEngine(environment, key, transport, installation, dir.path());
        manager = std::make_unique<SoftwareUpdateManager>(environment);
        // Records the path instead of starting a program, so a test can see both whether and what
        // the manager would relaunch.
        manager->setRelaunchHandler([this](const std::filesystem::path& program) { relaunched = program; });
        manager->start();
        ASSERT_TRUE(manager->canCheckForUpdates());
        controller = std::make_unique<UpdateDialogController>(manager.get());
        harness = std::make_unique<test::QmlHarness>(
            "SoftwareUpdateWindow.qml", QVariantMap{{"controller", QVariant::fromValue(controller.get())}});
        ASSERT_TRUE(harness->isValid());
        manager->checkForUpdates();
        // Read without waiting: the dialog must show the running check as soon as checkForUpdates
        // returns.
        EXPECT_EQ(harness->text("updateTitle"), "Checking for updates…");
    }
    // A check that finds build 12 and whose download waits after its first piece.
    void checkAndHoldTheDownload() {
        publish(12);
        // The hold is placed before the check starts, otherwise the small archive could arrive in
        // full before the test looks at the download.
        transport->hold(test::kArchiveAddress);
        openAndCheck();
        ASSERT_TRUE(waitForPhase(Phase::downloading));
        // The phase alone does not show that the transfer has reached the hold; one waiting
        // transfer does.
        ASSERT_TRUE(test::waitUntil([&] { return transport->waitingTransfers() == 1; }));
        test::QmlHarness::settle();
    }
    // Settles the dialog on every poll, so the QML side keeps up while the manager moves on. The
    // result must be checked, since false means the phase was not reached.
    bool waitForPhase(Phase phase) {
        return test::waitUntil([&] {
            test::QmlHarness::settle();
            return manager->checkStatus().phase == phase;
        });
    }
    // Lists the installed builds by folder name. A directory iterator has no fixed order, hence
    // the sort, which compares text and not numbers.
    std::vector<std::string> versions() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "opt" / "versions")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters. The folder comes first because the database path and the
    // installation are initialised from it, and because it must be destroyed after what uses it.
    // The manager, controller and harness follow in the order in which they depend on each other.
    test::TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir / "store");
    test::Ed25519KeyPair key;
    std::shared_ptr<test::FakeUpdateTransport> transport = std::make_shared<test::FakeUpdateTransport>();
    UpdateInstaller installation = test::makeInstallation(dir / "opt", 10);
    UpdateInstallationGate gate;
    std::string archive;
    std::unique_ptr<SoftwareUpdateManager> manager;
    std::unique_ptr<UpdateDialogController> controller;
    std::unique_ptr<test::QmlHarness> harness;
    // Stays empty until the relaunch handler runs, so an empty value means that no relaunch was
    // asked for.
    std::optional<std::filesystem::path> relaunched;
};

TEST_F(SoftwareUpdateWindowTest, AFoundUpdateShowsItsVersionNotesAndProgressThenOffersBothInstalls) {
    // The wrapper ends the test if an assertion inside the helper failed; without it the test
    // would go on and use a dialog that may not exist.
    ASSERT_NO_FATAL_FAILURE(checkAndHoldTheDownload());
    EXPECT_EQ(harness->text("updateTitle"), "Veradon 2.12 is available.");
    EXPECT_EQ(harness->text("updateMessage"), "Downloading the update…");
    EXPECT_TRUE(harness->isShown("updateNotes"));
    EXPECT_EQ(harness->text("updateNotes"), "Plain notes.");
    EXPECT_TRUE(harness->isShown("updateProgress"));
    EXPECT_TRUE(harness->isShown("update_cancel"));
    // Stricter than asking whether the button is shown: in this phase the item must not exist at
    // all.
    EXPECT_FALSE(harness->find("update_installAndRelaunch"));

    transport->release(test::kArchiveAddress);
    ASSERT_TRUE(waitForPhase(Phase::ready));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text("updateTitle"), "Veradon 2.12 is ready to install.");
    EXPECT_EQ(harness->text("updateNotes"), "Plain notes.");
    EXPECT_FALSE(harness->isShown("updateProgress"));
    EXPECT_TRUE(harness->isShown("update_installOnQuit"));
    EXPECT_TRUE(harness->isEnabled("update_installAndRelaunch"));
    EXPECT_FALSE(harness->find("update_cancel"));

    // Install on Quit closes the dialog; the release keeps waiting for the quit.
    ASSERT_TRUE(harness->click("update_installOnQuit"));
    EXPECT_FALSE(harness->window()->isVisible());
    EXPECT_TRUE(manager->isReadyToInstallOnQuit());
    // The link still names build 10, so choosing this button has not switched the installation
    // yet.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/10");
}

TEST_F(SoftwareUpdateWindowTest, InstallAndRelaunchWaitsForWorkThenSwitchesAndRelaunches) {
    publish(12);
    openAndCheck();
    ASSERT_TRUE(waitForPhase(Phase::ready));
    // Stands for a running scan. The returned id must be given back to endOperation, and until
    // then the gate holds the installation up.
    const Uuid scan = gate.beginOperation();
    ASSERT_TRUE(harness->click("update_installAndRelaunch"));
    EXPECT_TRUE(manager->isWaitingToInstall());
    EXPECT_EQ(harness->text("updateMessage"), "The update will install after active scans and file operations finish.");
    EXPECT_FALSE(harness->isEnabled("update_installAndRelaunch"));
    EXPECT_FALSE(relaunched);

    gate.endOperation(scan);
    ASSERT_TRUE(test::waitUntil([&] { return relaunched.has_value(); }));
    // The program is started through the current link and not through versions/12, so the link has
    // to be switched before the relaunch.
    EXPECT_EQ(*relaunched, dir / "opt" / "current" / "bin" / "veradon");
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/12");
}

TEST_F(SoftwareUpdateWindowTest, NothingNewerSaysUpToDateWithTheCurrentVersion) {
    // The same build as the installed one, so the feed is valid but holds nothing newer.
    publish(10);
    openAndCheck();
    ASSERT_TRUE(waitForPhase(Phase::upToDate));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text("updateTitle"), "Veradon is up to date.");
    EXPECT_EQ(harness->text("updateMessage"), "Version 2.10 is the newest version available.");
    EXPECT_FALSE(harness->isShown("updateNotes"));
    EXPECT_FALSE(harness->isShown("updateProgress"));
    // Finding nothing newer is a normal result and must not leave an error behind.
    EXPECT_FALSE(manager->errorMessage());
    ASSERT_TRUE(harness->click("update_close"));
    EXPECT_FALSE(harness->window()->isVisible());
}

// A failure shows its own text and offers Retry, which checks again.
TEST_F(SoftwareUpdateWindowTest, FailuresShowTheirTextAndRetryChecksAgain) {
    // A second key pair, different from the fixture's, so its signature on the feed is well formed
    // but does not verify.
    const test::Ed25519KeyPair stranger;
    struct Case {
        const char* name;
        std::optional<std::string> servedArchive; // instead of the release's own
        const test::Ed25519KeyPair* signer;       // instead of this build's key
        const char* message;
    } cases[] = {
        {"a download that does not match its description", std::string("not the release"), nullptr,
         "The downloaded update does not match its signed description and was discarded."},
        {"a feed signed by another key", std::nullopt, &stranger, "The update is improperly signed and could not be validated."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(12, c.servedArchive, c.signer);
        openAndCheck();
        ASSERT_TRUE(waitForPhase(Phase::failed));
        test::QmlHarness::settle();
        EXPECT_EQ(harness->text("updateTitle"), "The update did not complete.");
        EXPECT_EQ(harness->text("updateMessage"), c.message);
        EXPECT_TRUE(harness->isShown("update_close"));
        // A rejected update must leave no folder behind: build 10 is still the only one.
        EXPECT_EQ(versions(), std::vector<std::string>{"10"});
        EXPECT_TRUE(std::filesystem::is_empty(dir / "cache") || !std::filesystem::exists(dir / "cache"));

        // Publishes the proper release under the same addresses, so Retry succeeds with the dialog
        // and manager that have just failed.
        publish(12);
        ASSERT_TRUE(harness->click("update_retry"));
        ASSERT_TRUE(waitForPhase(Phase::ready));
        test::QmlHarness::settle();
        EXPECT_EQ(harness->text("updateTitle"), "Veradon 2.12 is ready to install.");
        std::filesystem::remove_all(dir / "opt" / "versions" / "12"); // the next case starts from build 10 alone
        // Needed before the next pass: openAndCheck replaces the manager first, which would
        // destroy the old one while the old controller still pointed to it.
        closeAll();
    }
}

TEST_F(SoftwareUpdateWindowTest, CancelStopsTheDownloadKeepsNothingAndClosesTheDialog) {
    ASSERT_NO_FATAL_FAILURE(checkAndHoldTheDownload());
    ASSERT_TRUE(harness->click("update_cancel"));
    EXPECT_FALSE(harness->window()->isVisible());
    // The dialog closes at once, but the manager may need longer to stop the transfer, so the test
    // waits until a new check is possible before it looks at what is left.
    ASSERT_TRUE(test::waitUntil([&] { return manager->canCheckForUpdates(); }));
    // Cancelling returns to idle and not to failed, and it sets no error message, because the user
    // asked for it.
    EXPECT_EQ(manager->checkStatus().phase, Phase::idle);
    EXPECT_FALSE(manager->isReadyToInstallOnQuit());
    EXPECT_FALSE(manager->errorMessage());
    EXPECT_EQ(versions(), std::vector<std::string>{"10"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cache")); // the partial download is gone
}

} // namespace
} // namespace veradon
