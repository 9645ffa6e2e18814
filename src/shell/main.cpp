// The Veradon desktop application.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QQmlEngine>

#include "app/launch/SingleInstance.hpp"
#include "app/launch/StartupProblem.hpp"
#include "app/session/monitor/TessalinLaunchMode.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/log/Log.hpp"
#include "platform/process/ProcessReplacement.hpp"
#include "shell/launch/ApplicationShell.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "shell/windows/StartupProblemWindow.hpp"
#include "shell/bridges/TerminationSignals.hpp"

namespace {

std::string activationToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return {};
}

// A later launch hands its request to the running application and ends; the first one migrates the
// legacy settings, registers the setting defaults, settles the launch mode, starts the software
// updates, then opens its first main window and runs until it quits. After Install and Relaunch,
// `relaunch` names the newly installed program.
int runApplication(int argc, char** argv, std::optional<std::filesystem::path>& relaunch) {
    using namespace veradon;
    using namespace veradon::shell;
    prepareProcess();
    QGuiApplication application(argc, argv);
    const BackgroundActivity::JoinAtScopeEnd joinBackgroundWork;
    prepareApplication(application);
    QGuiApplication::setDesktopFileName(QStringLiteral("veradon"));
    // Closing the last visible window goes through the application's quit (see WindowManager).
    QGuiApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments;
    const QStringList qtArguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArguments.size(); ++i) arguments.push_back(qtArguments[i].toStdString());
    LaunchRequest launch = LaunchRequest::fromArguments(arguments);
    launch.activationToken = activationToken();

    // Termination signals are caught from here on, so one that arrives while the application starts
    // (once another launch can already reach it) ends it normally when the event loop runs.
    ApplicationShell* running = nullptr;
    TerminationSignals terminationSignals([&running] {
        if (running) {
            running->quitWithoutWaiting();
        } else {
            QCoreApplication::quit();
        }
    });

    // Folders it cannot use or settings it cannot read: the user learns why, and nothing starts that
    // would fail on them or write over them.
    if (const auto problem = StartupProblem::find()) {
        Log::error("Startup", problem->title + ": " + problem->message);
        QQmlEngine engine;
        prepareEngine(engine);
        const StartupProblemWindow alert(engine, *problem, [] { QCoreApplication::quit(); });
        QGuiApplication::exec();
        return EXIT_FAILURE;
    }

    // One application per user: a later launch hands its request over and ends.
    SingleInstance instance;
    try {
        if (!instance.becomePrimary()) return instance.forward(launch) ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& error) {
        // Two copies on one database could undo each other's work: without the check, none starts.
        Log::error("SingleInstance", std::string("Veradon did not start: it could not make sure that it runs only once: ") +
                                         error.what());
        return EXIT_FAILURE;
    }

    SharedAppContainer::migrateLegacyDefaultsIfNeeded();
    AppSettingsSnapshot::registerDefaults(SharedAppContainer::userDefaults());
    TessalinLaunchMode::configureApplicationForLaunch(arguments, SharedAppContainer::userDefaults());
    SoftwareUpdateManager::shared().start();

    QQmlEngine engine;
    prepareEngine(engine);
    ApplicationShell::Options options;
    options.launchArguments = arguments;
    options.updates = &SoftwareUpdateManager::shared();
    ApplicationShell shell(engine, std::move(options));
    QObject::connect(&instance, &SingleInstance::requestReceived, &shell, &ApplicationShell::handleForwardedLaunch);
    running = &shell;

    SoftwareUpdateManager::shared().setRelaunchHandler([&shell](const std::filesystem::path& program) { shell.relaunch(program); });

    shell.start(launch);
    const int status = application.exec();
    SoftwareUpdateManager::shared().setRelaunchHandler({});
    relaunch = shell.relaunchProgram();
    return status;
}

} // namespace

// The new version replaces this process once the application has ended completely: its windows
// closed, its single-instance claim and its event loop gone. It gets this launch's own arguments.
int main(int argc, char** argv) {
    // Taken before Qt removes the arguments it understands.
    const std::vector<std::string> launchArguments(argv + 1, argv + argc);
    std::optional<std::filesystem::path> relaunch;
    const int status = runApplication(argc, argv, relaunch);
    if (!relaunch) return status;
    try {
        veradon::replaceProcess(*relaunch, launchArguments);
    } catch (const std::exception& error) {
        veradon::Log::error("SoftwareUpdates", std::string("Relaunch failed: ") + error.what());
    }
    return status;
}
