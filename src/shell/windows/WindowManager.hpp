#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/launch/MainWindowRequest.hpp"
#include "app/session/ScanViewModelEnvironment.hpp"

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace veradon {
class AboutPanelContent;
class IncomingReviewRouter;
class MainWindowCommands;
class MainWindowRequestFactory;
class ScanViewModel;
class SoftwareUpdateManager;
class UpdateDialogController;
} // namespace veradon

namespace veradon::shell {

class QtSuppressibleWindow;

// The application's windows. Main windows are kept by their `MainWindowRequest`: opening a value
// that a main window already presents brings that window forward, any other value opens a new one
// with its own scan session model. The help, review ("Added Files Review"), settings and About
// windows exist once each; the settings and review windows are made anew when they are opened after
// being closed (the settings start without notices or alerts, the review reads the events again).
// The settings window's archive actions work on the model of the main window that had the focus
// last; its "Check for Updates…" is the Help menu's item (menu commands of its own, no model
// focused), so it opens the update dialog too. Every main window follows the review router and
// takes a waiting review request for itself; a main window opened for a review loads it first.
//
// Closing the last visible window asks `lastWindowClosing` instead of closing: the application's
// quit decides (the window closes with the application, or stays when the quit is refused).
//
// Threading: main thread only.
class WindowManager : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The database every window's model opens; empty: the shared one.
        std::optional<std::filesystem::path> databaseURL;
        // Collaborators of the window models (tests script them); empty: the application's own.
        std::function<ScanViewModelEnvironment()> environment;
        // The update manager of the menus and the settings window; null: none.
        SoftwareUpdateManager* updates = nullptr;
        std::function<void()> quit;       // the menu's Quit (through the termination handler)
        std::function<void()> lastWindowClosing; // closing the last visible window
    };

    WindowManager(QQmlEngine& engine, ScanViewModel& runtimeModel, MainWindowRequestFactory& factory,
                  IncomingReviewRouter& router, Options options, QObject* parent = nullptr);
    ~WindowManager() override;

    // Without a value: a new main window with the factory's next value. With one: fronts the main
    // window that presents an equal value, or opens one.
    QQuickWindow* openMainWindow(std::optional<MainWindowRequest> request = std::nullopt);
    // "help-guide", "incoming-duplicates" or "software-update" (the update dialog, only with an update
    // manager that runs); any other identifier is ignored.
    QQuickWindow* openWindow(const QString& identifier);
    QQuickWindow* openSettings();
    QQuickWindow* showAbout();
    // The user started the application again: shows the hidden first window of a background
    // launch, or opens a main window when none is visible, or brings the first visible one forward.
    void reopen();
    // Fronts the first visible main window whose title is none of those given.
    void frontMainWindow(const std::set<std::string>& excludedTitles);
    // Takes the router's waiting request and opens (or fronts) its main window.
    void openPendingReview();
    // Closes every window and drops the window models (the application quits).
    void closeAll();

    // Gives the environment the program's folder and file panels and alerts where it has none,
    // shown over the window `host` names when one is asked for.
    static void providePanels(QQmlEngine& engine, ScanViewModelEnvironment& environment,
                              std::function<QWindow*()> host);
    // The window a panel or alert shows over: the application's focused window, else `preferred`
    // when it is visible, else the settings window, else the first visible main window.
    QWindow* panelHost(QWindow* preferred) const;

    // For the application and tests.
    std::vector<MainWindowRequest> mainWindowRequests() const;
    std::vector<QQuickWindow*> mainWindows() const;
    ScanViewModel* modelOf(const QWindow* window) const;
    MainWindowCommands* commandsOf(const QWindow* window) const;
    QQuickWindow* singletonWindow(const QString& identifier) const;
    // The model of the main window that has the focus; null when another window (or none) has it.
    ScanViewModel* focusedModel() const;
    // The model of the main window that had the focus last (else the first main window's); null
    // without main windows.
    ScanViewModel* lastFocusedModel() const;
    bool hasVisibleWindows() const;

signals:
    void mainWindowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MainWindow;
    QQuickWindow* createWindow(const QString& file, const QVariantMap& properties);
    QQuickWindow* createMainWindow(const MainWindowRequest& request);
    QQuickWindow* openSingleton(const QString& identifier, const QString& file, QSize minimum);
    // The menus' commands with this manager's windows and update manager, no model focused yet.
    std::unique_ptr<MainWindowCommands> makeCommands();
    void front(QQuickWindow* window);
    void dropMainWindow(QQuickWindow* window);
    MainWindow* entryOf(const QWindow* window) const;
    bool isSingleton(const QWindow* window) const;
    // Gives the settings window the model its archive actions work on.
    void updateSettingsArchiveModel();

    QQmlEngine& engine_;
    ScanViewModel& runtime_;
    MainWindowRequestFactory& factory_;
    IncomingReviewRouter& router_;
    Options options_;
    std::vector<std::shared_ptr<MainWindow>> mainWindows_;
    std::vector<std::shared_ptr<MainWindow>> closing_; // closed windows, dropped on the next turn
    std::map<QString, QPointer<QQuickWindow>> singletons_;
    std::unique_ptr<AboutPanelContent> about_;
    std::unique_ptr<UpdateDialogController> updateDialog_;
    std::unique_ptr<MainWindowCommands> settingsCommands_; // the settings window's "Check for Updates…"
    QPointer<QWindow> lastFocusedMainWindow_;
    bool closingAll_ = false;
};

} // namespace veradon::shell
