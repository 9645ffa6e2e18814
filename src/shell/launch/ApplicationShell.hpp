#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/launch/IncomingReviewRouter.hpp"
#include "app/launch/LaunchRequest.hpp"
#include "app/launch/MainWindowRequestFactory.hpp"
#include "app/launch/TerminationHandler.hpp"
#include "app/session/ScanViewModelEnvironment.hpp"

class QQmlEngine;

namespace veradon {
class QtMainExecutor;
class ScanViewModel;
class SoftwareUpdateManager;
} // namespace veradon

namespace veradon::shell {

class WindowManager;

// The running application around its windows: the application-wide scan session model, the window
// request factory, the review router and the window manager. It routes review requests (the
// in-process open-review notification, review links, a later launch's request) into the router,
// reopens on a plain later launch, and quits through the one termination handler.
//
// Threading: main thread only.
class ApplicationShell : public QObject {
    Q_OBJECT
public:
    struct Options {
        // This process's own arguments, without the program's name.
        std::vector<std::string> launchArguments;
        // The database of every model; empty: the shared one.
        std::optional<std::filesystem::path> databaseURL;
        // Collaborators of every model; empty: the application's own.
        std::function<ScanViewModelEnvironment()> environment;
        // The update manager of the menus and the settings window; null: none.
        SoftwareUpdateManager* updates = nullptr;
        // The update side's answer to a quit; empty: the update manager's.
        TerminationHandler::Decide decideQuit;
        // Ends the process's event loop; empty: QCoreApplication::quit.
        std::function<void()> exitEventLoop;
    };

    ApplicationShell(QQmlEngine& engine, Options options, QObject* parent = nullptr);
    ~ApplicationShell() override;

    // Opens the first main window, then handles the launch's own links.
    void start(const LaunchRequest& launch);
    // Links the desktop asks the application to open: the first review link is routed, the
    // application then comes forward; nothing happens when none is a review link.
    void openURLs(const std::vector<std::string>& urls);
    // A later launch of the application: its review (link or argument) is routed; without any, the
    // application reopens; a launch naming only other links changes nothing.
    void handleForwardedLaunch(const LaunchRequest& launch);
    // The user asks to quit (menu, last window): the update side may refuse or defer.
    void requestQuit();
    // The session ends or a termination signal came: quit now, without waiting on an update.
    void quitWithoutWaiting();
    // An update was installed: the windows close and the event loop ends as for a quit, and the
    // program that started the loop is then to start `program` in its place (`relaunchProgram`).
    void relaunch(std::filesystem::path program);
    const std::optional<std::filesystem::path>& relaunchProgram() const { return relaunchProgram_; }
    // A quit was decided: every long work is asked to stop (a merge rolls back, an import keeps
    // whole entries, a scan stays recoverable; a move to the Trash finishes), and once none runs the
    // windows close and the event loop ends. Until then the windows stay and show the work end.
    bool isQuitting() const { return quitting_; }

    ScanViewModel& runtimeModel() { return *runtime_; }
    MainWindowRequestFactory& factory() { return factory_; }
    IncomingReviewRouter& router() { return router_; }
    WindowManager& windows() { return *windows_; }
    TerminationHandler& termination() { return termination_; }

private:
    void quitNow();
    void closeAndExit();

    Options options_;
    std::unique_ptr<ScanViewModel> runtime_;
    MainWindowRequestFactory factory_;
    IncomingReviewRouter router_;
    TerminationHandler termination_;
    std::unique_ptr<WindowManager> windows_;
    bool quitting_ = false;
    std::shared_ptr<QtMainExecutor> main_;
    std::optional<std::filesystem::path> relaunchProgram_;
};

} // namespace veradon::shell
