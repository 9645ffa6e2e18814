#include "shell/launch/ApplicationShell.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "shell/windows/WindowManager.hpp"

namespace veradon::shell {

namespace {
TerminationHandler::Decide updateManagerDecision() {
    // The quit-side answer of the software updates: quit now, refuse while work runs, or stop the
    // agent and install the waiting update first.
    return [](std::function<void(bool)> answer) {
        return SoftwareUpdateManager::shared().applicationShouldTerminate(std::move(answer));
    };
}
} // namespace

ApplicationShell::ApplicationShell(QQmlEngine& engine, Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), factory_(options_.launchArguments),
      termination_(options_.decideQuit ? options_.decideQuit : updateManagerDecision(), [this] { quitNow(); }),
      main_(QtMainExecutor::make(this)) {
    ScanViewModelEnvironment environment = options_.environment ? options_.environment() : ScanViewModelEnvironment{};
    // The application-wide model's panels show over the window the user works in (the settings window).
    WindowManager::providePanels(engine, environment, [this] { return windows_ ? windows_->panelHost(nullptr) : nullptr; });
    runtime_ = std::make_unique<ScanViewModel>(ScanViewModelRole::applicationRuntime, true, options_.databaseURL,
                                               std::move(environment));
    WindowManager::Options windowOptions;
    windowOptions.databaseURL = options_.databaseURL;
    windowOptions.environment = options_.environment;
    windowOptions.updates = options_.updates;
    windowOptions.quit = [this] { requestQuit(); };
    windowOptions.lastWindowClosing = [this] { requestQuit(); };
    windows_ = std::make_unique<WindowManager>(engine, *runtime_, factory_, router_, std::move(windowOptions));

    // A model asks for a main window on a review: routed on the next turn of the main loop.
    connect(&ApplicationNotificationCenter::shared(), &ApplicationNotificationCenter::openReview, this,
            [this](const IncomingReviewRequest& request) {
                QTimer::singleShot(0, this, [this, request] { router_.enqueue(request); });
            });
}

ApplicationShell::~ApplicationShell() {
    main_->detach();
    windows_.reset();
    runtime_.reset();
    // Whatever runs on now is joined by the program; a process that goes on (another shell) starts
    // its long work unstopped.
    if (quitting_) BackgroundActivity::resetQuit();
}

void ApplicationShell::start(const LaunchRequest& launch) {
    windows_->openMainWindow();
    if (!launch.urls.empty()) {
        const auto urls = launch.urls;
        QTimer::singleShot(0, this, [this, urls] { openURLs(urls); });
    }
}

void ApplicationShell::openURLs(const std::vector<std::string>& urls) {
    LaunchRequest launch;
    launch.urls = urls;
    const auto request = launch.reviewRequest();
    if (!request) return;
    router_.enqueue(*request);
}

void ApplicationShell::handleForwardedLaunch(const LaunchRequest& launch) {
    if (!launch.activationToken.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(launch.activationToken));
    if (!launch.namesSomething()) {
        windows_->reopen();
        return;
    }
    if (const auto request = launch.reviewRequest()) router_.enqueue(*request);
}

void ApplicationShell::requestQuit() { termination_.requestQuit(); }

void ApplicationShell::quitWithoutWaiting() { termination_.quitWithoutWaiting(); }

void ApplicationShell::relaunch(std::filesystem::path program) {
    if (quitting_) return;
    relaunchProgram_ = std::move(program);
    // The update is installed already: nothing is left to ask at the quit.
    termination_.quitWithoutWaiting();
}

void ApplicationShell::quitNow() {
    if (quitting_) return;
    quitting_ = true;
    BackgroundActivity::requestQuit();
    // Asked from a menu item's or a window's own handler: the windows go once that handler has
    // returned, never while it runs, and never while stopped work still ends in them.
    BackgroundActivity::whenLongWorkEnded([main = main_, this] { main->post([this] { closeAndExit(); }); });
}

void ApplicationShell::closeAndExit() {
    windows_->closeAll();
    if (options_.exitEventLoop) {
        options_.exitEventLoop();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace veradon::shell
