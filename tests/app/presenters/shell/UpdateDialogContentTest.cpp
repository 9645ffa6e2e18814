/*
 * Checks what the update dialog says and offers at each point of an update, and which button
 * presses have an effect. The first test passes plain facts to the content builder and compares
 * every field of the result, with no manager involved. The second checks that action names convert
 * back to their actions. The last drives a controller over a real manager in test mode, where a
 * signal spy counts the requests to close.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/presenters/shell/UpdateDialogContent.hpp"
#include "app/presenters/shell/UpdateDialogController.hpp"
#include "app/session/QtTestApplication.hpp"
#include "app/update/SoftwareUpdateManager.hpp"

namespace veradon {
namespace {

using Phase = UpdateCheckStatus::Phase;
using Action = UpdateDialogContent::Action;
using Button = UpdateDialogContent::Button;

// Each moment of an update, as the dialog words it and which buttons it offers.
TEST(UpdateDialogContentTest, EachMomentHasItsTextsAndButtons) {
    struct Case {
        const char* name;
        // Rows name only the facts that matter to them; the others keep their defaults.
        UpdateDialogContent::Facts facts;
        const char* title;
        const char* message;
        const char* notes;
        bool showsProgress;
        // -1 stands for no known fraction. It is expected where no bar shows, and also where a bar
        // shows before the total is known, as in "checking".
        double progress;
        const char* progressText;
        // Compared in order. The first flag turns false for Install and Relaunch while the
        // installation waits; the second is set on at most one button of a row and stays set even
        // then.
        std::vector<Button> buttons;
    };
    // 250'000 of 1'000'000 gives the fraction 0.25 and the text "250 KB of 1 MB", so the units are
    // decimal.
    const UpdateCheckStatus downloading{.phase = Phase::downloading, .version = "2.4", .notes = "Faster scans.",
                                        .received = 250'000, .total = 1'000'000};
    const UpdateCheckStatus ready{.phase = Phase::ready, .version = "2.4", .notes = "Faster scans."};
    // Must outlive the table, because one row keeps a pointer to its characters. That row shows
    // that a problem replaces the waiting message but leaves the title and buttons as they were.
    const std::string timeout = "The background monitor could not stop safely. Update installation has been postponed.";
    const Case cases[] = {
        {"checking", {.status = {.phase = Phase::checking}}, "Checking for updates…", "", "", true, -1, "",
         {{Action::cancel, "Cancel", true, false}}},
        {"up to date", {.status = {.phase = Phase::upToDate}, .currentVersion = "2.3"}, "Veradon is up to date.",
         "Version 2.3 is the newest version available.", "", false, -1, "", {{Action::close, "OK", true, true}}},
        {"downloading", {.status = downloading}, "Veradon 2.4 is available.", "Downloading the update…", "Faster scans.",
         true, 0.25, "250 KB of 1 MB", {{Action::cancel, "Cancel", true, false}}},
        {"found, length not known yet", {.status = {.phase = Phase::downloading, .version = "2.4"}},
         "Veradon 2.4 is available.", "Downloading the update…", "", true, -1, "", {{Action::cancel, "Cancel", true, false}}},
        {"downloaded", {.status = {.phase = Phase::downloading, .version = "2.4", .received = 7, .total = 7}},
         "Veradon 2.4 is available.", "Downloading the update…", "", true, 1.0, "7 bytes of 7 bytes",
         {{Action::cancel, "Cancel", true, false}}},
        {"ready", {.status = ready}, "Veradon 2.4 is ready to install.",
         "Install it now and relaunch Veradon, or it installs when you quit.", "Faster scans.", false, -1, "",
         {{Action::installOnQuit, "Install on Quit", true, false}, {Action::installAndRelaunch, "Install and Relaunch", true, true}}},
        {"ready, waiting for work", {.status = ready, .isWaitingToInstall = true}, "Veradon 2.4 is ready to install.",
         "The update will install after active scans and file operations finish.", "Faster scans.", false, -1, "",
         {{Action::installOnQuit, "Install on Quit", true, false}, {Action::installAndRelaunch, "Install and Relaunch", false, true}}},
        {"ready, the agent did not stop", {.status = ready, .isWaitingToInstall = true, .problem = timeout},
         "Veradon 2.4 is ready to install.", timeout.c_str(), "Faster scans.", false, -1, "",
         {{Action::installOnQuit, "Install on Quit", true, false}, {Action::installAndRelaunch, "Install and Relaunch", false, true}}},
        {"failed", {.status = {.phase = Phase::failed, .failure = "The update is not signed by Veradon's key."}},
         "The update did not complete.", "The update is not signed by Veradon's key.", "", false, -1, "",
         {{Action::close, "Close", true, false}, {Action::retry, "Retry", true, true}}},
        {"idle", {}, "Software Update", "Check whether a newer version of Veradon is available.", "", false, -1, "",
         {{Action::close, "Close", true, false}, {Action::retry, "Check Now", true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = UpdateDialogContent::make(c.facts);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.message, c.message);
        EXPECT_EQ(content.notes, c.notes);
        EXPECT_EQ(content.showsProgress, c.showsProgress);
        // Allows a few units in the last place, so a computed quotient need not match the literal
        // bit for bit.
        EXPECT_DOUBLE_EQ(content.progress, c.progress);
        EXPECT_EQ(content.progressText, c.progressText);
        EXPECT_EQ(content.buttons, c.buttons);
    }
}

TEST(UpdateDialogContentTest, ActionNamesGoBothWays) {
    // The list is written by hand, so a new action is covered only once it is added here.
    for (const Action action : {Action::cancel, Action::close, Action::retry, Action::installOnQuit, Action::installAndRelaunch}) {
        // The round trip also proves the names distinct: two actions sharing a name could not both
        // come back.
        EXPECT_EQ(UpdateDialogContent::actionNamed(UpdateDialogContent::actionName(action)), action);
    }
    // Part of a name is not enough: "relaunch" does not match installAndRelaunch.
    EXPECT_FALSE(UpdateDialogContent::actionNamed("relaunch"));
    EXPECT_FALSE(UpdateDialogContent::actionNamed(""));
}

// The controller over a manager without an engine (test mode): only shown, enabled buttons act.
TEST(UpdateDialogContentTest, TheControllerActsOnlyThroughShownEnabledButtons) {
    // Comes before the Qt objects below. The application it makes is never deleted, so it outlives
    // them.
    test::qtApplication();
    SoftwareUpdateManager::Environment environment;
    environment.testMode = true;
    environment.currentVersion = "2.3";
    // Declared before the controller, which holds a pointer to it, and therefore destroyed after
    // it.
    SoftwareUpdateManager manager(environment);
    UpdateDialogController controller(&manager);
    // Connected before the first trigger, so the counts below cover every press.
    QSignalSpy closes(&controller, &UpdateDialogController::closeRequested);
    EXPECT_EQ(controller.title(), "Software Update");
    // Stops the test on a wrong size, because the next line reads the second element.
    ASSERT_EQ(controller.buttons().size(), 2);
    EXPECT_EQ(controller.buttons()[1].toMap().value("action"), "retry");

    controller.trigger("cancel"); // not shown
    // A real action, but the idle dialog offers only close and retry; "nonsense" names no action
    // at all. Both must be ignored.
    controller.trigger("installAndRelaunch");
    controller.trigger("nonsense");
    EXPECT_EQ(closes.count(), 0);
    controller.trigger("retry"); // no engine: nothing to check
    // The phase stays idle, so the dialog still offers the close button that the next step
    // presses.
    EXPECT_EQ(manager.checkStatus().phase, Phase::idle);
    controller.trigger("close");
    // Exactly one request in total, so the retry before it did not ask to close either.
    EXPECT_EQ(closes.count(), 1);

}

} // namespace
} // namespace veradon
