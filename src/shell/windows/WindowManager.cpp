/*
 * Opens, fronts and closes the application's windows and keeps alive what their bindings read.
 * Each main window has an entry with its own model and commands in a list ordered by opening; the
 * other windows exist once per identifier. Both kinds come from createWindow(), whose event filter
 * sees them close: the last visible window is left to the application's quit, while any other main
 * window leaves the list at once and is destroyed on a later turn of the event loop. Review
 * requests waiting in the router come back in through openMainWindow().
 */
#include "shell/windows/WindowManager.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include "app/launch/IncomingReviewRouter.hpp"
#include "app/launch/MainWindowRequestFactory.hpp"
#include "app/launch/BundleInformation.hpp"
#include "app/presenters/shell/AboutPanelContent.hpp"
#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/shell/UpdateDialogController.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/monitor/TessalinLaunchMode.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "platform/log/Log.hpp"
#include "shell/windows/QtSuppressibleWindow.hpp"
#include "shell/dialogs/QuickFileDialogService.hpp"
#include "shell/dialogs/QuickUserPrompts.hpp"
#include "shell/windows/WindowChrome.hpp"

namespace veradon::shell {

namespace {
constexpr std::string_view kLogCategory = "Windows";
// openWindow() compares the identifiers it is given with these texts, so a changed spelling here
// must be changed at its callers too.
const QString kHelpWindow = QStringLiteral("help-guide");
const QString kReviewWindow = QStringLiteral("incoming-duplicates");
const QString kSettingsWindow = QStringLiteral("settings");
const QString kAboutWindow = QStringLiteral("about");
const QString kUpdateWindow = QStringLiteral("software-update");
} // namespace

// One main window and what it reads. Callbacks made in createMainWindow() hold the entry's plain
// address, so it must not move; the list holds it by shared pointer, and closing_ can keep it a
// little longer.
struct WindowManager::MainWindow {
    MainWindowRequest request;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<MainWindowCommands> commands;
    QPointer<QQuickWindow> window;
    // Set only for a window whose first showing was suppressed; null for the others.
    std::shared_ptr<QtSuppressibleWindow> suppression;
    std::stop_source loadStop;

    ~MainWindow() {
        // Asks a review load begun with this token to stop before the model it works on is
        // destroyed.
        loadStop.request_stop();
        // The window's bindings read the model and the commands: it goes first.
        delete window.data();
        // The commands were given the model as their focused one, so they go before it.
        commands.reset();
        model.reset();
    }
};

WindowManager::WindowManager(QQmlEngine& engine, ScanViewModel& runtimeModel, MainWindowRequestFactory& factory,
                             IncomingReviewRouter& router, Options options, QObject* parent)
    : QObject(parent), engine_(engine), runtime_(runtimeModel), factory_(factory), router_(router),
      options_(std::move(options)) {
    // Remembers the main window focused last. Focus moving to a singleton leaves it as it is, so
    // the settings window keeps working on the main window the user came from.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // While every window closes, the list of main windows is being emptied.
        if (closingAll_ || !entryOf(window)) return;
        lastFocusedMainWindow_ = window;
        updateSettingsArchiveModel();
    });
    // The list changes before a dropped entry is destroyed, so the settings window is given
    // another model while the old one still exists.
    connect(this, &WindowManager::mainWindowsChanged, this, &WindowManager::updateSettingsArchiveModel);
}

// The singletons are held by weak pointers, which delete nothing themselves, so they have to be
// closed explicitly.
WindowManager::~WindowManager() { closeAll(); }

// Makes a window from a file of the QML module, with the properties set before its bindings first
// run. The result is not shown yet and is the manager's to delete; null means that the file failed
// to load or its root is not a window.
QQuickWindow* WindowManager::createWindow(const QString& file, const QVariantMap& properties) {
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/veradon/") + file));
    QObject* object = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        Log::error(kLogCategory, "Could not make the window " + file.toStdString() + ": " +
                                     component.errorString().toStdString());
        delete object;
        return nullptr;
    }
    window->installEventFilter(this);
    return window;
}

// With a request, a window already open for it is fronted instead of a second one being made.
// Without one, a new window opens every time.
QQuickWindow* WindowManager::openMainWindow(std::optional<MainWindowRequest> request) {
    if (request) {
        for (const auto& entry : mainWindows_) {
            // This is the entry's present request, which may have been replaced through
            // bindWindowIdentity() since the window opened.
            if (entry->request == *request && entry->window) {
                front(entry->window);
                return entry->window;
            }
        }
        return createMainWindow(*request);
    }
    return createMainWindow(factory_.makeRequest());
}

// The order is fixed by who reads whom: the environment goes into the model, the model into the
// commands, and both into the window. If the window cannot be made, the entry has not joined the
// list yet, and its end frees the model and commands.
QQuickWindow* WindowManager::createMainWindow(const MainWindowRequest& request) {
    factory_.registerRequest(request);
    auto entry = std::make_shared<MainWindow>();
    entry->request = request;
    ScanViewModelEnvironment environment = options_.environment ? options_.environment() : ScanViewModelEnvironment{};
    // The window is made after its model: the panels ask for it when they open.
    auto panelWindow = std::make_shared<QPointer<QQuickWindow>>();
    // The pointer is shared with the callback and filled in further down, so a panel looks up its
    // window when it opens, not now.
    providePanels(engine_, environment, [this, panelWindow] { return panelHost(panelWindow->data()); });
    if (!environment.frontMainWindow) {
        environment.frontMainWindow = [this](const std::set<std::string>& excluded) { frontMainWindow(excluded); };
    }
    // The environment is moved away here, so anything to be set in it has to be set above.
    entry->model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, request.restoresLastAnalysis,
                                                   options_.databaseURL, std::move(environment));
    // A plain pointer on purpose: a shared one kept by the entry's own model would be a cycle, and
    // the entry would never be freed.
    MainWindow* raw = entry.get();
    MainWindowRequestFactory::bindWindowIdentity([raw] { return raw->request; },
                                                 [raw](MainWindowRequest replacement) { raw->request = replacement; },
                                                 *entry->model);

    entry->commands = makeCommands();
    // makeCommands() starts from the runtime model; this directs the commands to the model of
    // their own window.
    entry->commands->setFocusedModel(entry->model.get());

    QQuickWindow* window = createWindow(QStringLiteral("MainWindowScene.qml"),
                                        {{QStringLiteral("viewModel"), QVariant::fromValue(entry->model.get())},
                                         {QStringLiteral("commands"), QVariant::fromValue(entry->commands.get())},
                                         {QStringLiteral("restoresLastAnalysis"), request.restoresLastAnalysis}});
    if (!window) return nullptr;
    entry->window = window;
    *panelWindow = window;
    // The scene keeps its own minimum within the screen's room; the window's first size fits it too.
    WindowChrome::apply(*window, window->minimumSize());
    // In the list before it is activated, because the focus handler ignores a window that
    // entryOf() does not find.
    mainWindows_.push_back(entry);

    // A suppressed window is complete and listed but not shown here; front() or reopen() can
    // reveal it later.
    if (TessalinLaunchMode::consumeInitialMainWindowSuppression()) {
        entry->suppression = std::make_shared<QtSuppressibleWindow>(window);
        TessalinLaunchMode::suppressInitialMainWindow(entry->suppression);
    } else {
        window->show();
        window->requestActivate();
    }

    // Every window follows the router; whichever reacts first takes the request.
    connect(&router_, &IncomingReviewRouter::revisionChanged, window, [this] { openPendingReview(); });
    if (request.incomingReviewID) {
        // The guard becomes null with the window, so a load that reports back after the window is
        // gone opens nothing.
        QPointer<QQuickWindow> guard = window;
        entry->model->loadIncomingReview(IncomingReviewRequest(*request.incomingReviewID), entry->loadStop.get_token(),
                                         [this, guard] {
                                             if (guard) openPendingReview();
                                         });
    } else {
        // A request that waited while no window was open is taken once the window is up.
        QTimer::singleShot(0, this, [this, guard = QPointer<QQuickWindow>(window)] {
            if (guard) openPendingReview();
        });
    }
    emit mainWindowsChanged();
    return window;
}

// Makes commands whose window actions lead back to this manager. They hold its address, so they
// must not outlive it: the entries and settingsCommands_ own them.
std::unique_ptr<MainWindowCommands> WindowManager::makeCommands() {
    MainWindowCommands::Windows windows;
    windows.openWindow = [this](const QString& identifier) { openWindow(identifier); };
    windows.openSettings = [this] { openSettings(); };
    windows.newMainWindow = [this] { openMainWindow(); };
    windows.showAbout = [this] { showAbout(); };
    windows.quit = options_.quit;
    auto commands = std::make_unique<MainWindowCommands>(runtime_, std::move(windows));
    commands->setUpdateManager(options_.updates);
    return commands;
}

void WindowManager::openPendingReview() {
    const auto pending = router_.takePendingRequest();
    if (!pending) return;
    // The request is built from the review's id alone, so asking again for a review that is still
    // open can match its window and front it.
    openMainWindow(MainWindowRequest{pending->id, false, pending->id});
}

void WindowManager::front(QQuickWindow* window) {
    if (!window) return;
    // An unrevealed window must go through the launch mode. A bare show() would leave it marked as
    // not revealed, and a later hide() would take it off the screen again.
    if (MainWindow* entry = entryOf(window); entry && entry->suppression && !entry->suppression->wasRevealed()) {
        TessalinLaunchMode::revealSuppressedMainWindow();
        return;
    }
    window->show();
    window->raise();
    window->requestActivate();
}

// Fronts the window kept under the identifier or makes it. A closed window is only hidden, so
// help, about and update windows come back as they were, while settings and review are replaced.
// An empty minimum means that the window sets its own size.
QQuickWindow* WindowManager::openSingleton(const QString& identifier, const QString& file, QSize minimum) {
    // Looking up a new identifier adds an empty entry, and a destroyed window leaves one too, so
    // whoever walks the map tests for null.
    if (QQuickWindow* existing = singletons_[identifier]) {
        const bool madeAnew = identifier == kSettingsWindow || identifier == kReviewWindow;
        if (existing->isVisible() || !madeAnew) {
            front(existing);
            return existing;
        }
        // Closed since: a new window, so the settings start fresh and the review reads anew. The
        // hidden window runs no handler of its own now (none of them opens these windows), and it
        // must not outlive the models its bindings read.
        singletons_.erase(identifier);
        delete existing;
    }
    QVariantMap properties;
    if (identifier == kReviewWindow || identifier == kSettingsWindow) {
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(&runtime_));
    }
    if (identifier == kSettingsWindow) {
        properties.insert(QStringLiteral("updates"), QVariant::fromValue(options_.updates));
        // "Check for Updates…" there is the Help menu's item, without a main window of its own.
        if (!settingsCommands_) settingsCommands_ = makeCommands();
        properties.insert(QStringLiteral("commands"), QVariant::fromValue(settingsCommands_.get()));
        // Only the starting value: updateSettingsArchiveModel() replaces it as focus and the list
        // of main windows change.
        properties.insert(QStringLiteral("archiveModel"), QVariant::fromValue(lastFocusedModel()));
    }
    if (identifier == kAboutWindow) {
        // Made at the first opening and then kept, because the window holds only a pointer to it
        // and may be shown again after closing.
        if (!about_) about_ = std::make_unique<AboutPanelContent>(bundleInformation());
        properties.insert(QStringLiteral("content"), QVariant::fromValue(about_.get()));
    }
    if (identifier == kUpdateWindow) {
        if (!updateDialog_) updateDialog_ = std::make_unique<UpdateDialogController>(options_.updates);
        properties.insert(QStringLiteral("controller"), QVariant::fromValue(updateDialog_.get()));
    }
    QQuickWindow* window = createWindow(file, properties);
    if (!window) return nullptr;
    // With a minimum, the window is also grown to it; without one, it is only shrunk where it
    // exceeds the room.
    if (!minimum.isEmpty()) {
        WindowChrome::apply(*window, minimum);
    } else {
        WindowChrome::fit(*window);
    }
    singletons_[identifier] = window;
    front(window);
    return window;
}

// Null for an unknown identifier, and also for the settings and about identifiers, which have
// methods of their own.
QQuickWindow* WindowManager::openWindow(const QString& identifier) {
    if (identifier == kHelpWindow) {
        return openSingleton(identifier, QStringLiteral("HelpGuideWindow.qml"), WindowChrome::kHelpWindowMinimum);
    }
    if (identifier == kReviewWindow) {
        return openSingleton(identifier, QStringLiteral("IncomingDuplicatesWindow.qml"), WindowChrome::kReviewWindowMinimum);
    }
    // Only a build that updates itself has an update dialog.
    if (identifier == kUpdateWindow && options_.updates && options_.updates->isAvailable()) {
        return openSingleton(identifier, QStringLiteral("SoftwareUpdateWindow.qml"), QSize());
    }
    return nullptr;
}

QQuickWindow* WindowManager::openSettings() {
    return openSingleton(kSettingsWindow, QStringLiteral("SettingsWindow.qml"), QSize());
}

QQuickWindow* WindowManager::showAbout() { return openSingleton(kAboutWindow, QStringLiteral("AboutWindow.qml"), QSize()); }

void WindowManager::reopen() {
    // Revealing comes first: a window hidden since a background launch is then visible to the loop
    // below and is fronted, instead of a second one opening beside it.
    if (!hasVisibleWindows()) TessalinLaunchMode::revealSuppressedMainWindow();
    for (const auto& entry : mainWindows_) {
        if (entry->window && entry->window->isVisible()) {
            front(entry->window);
            return;
        }
    }
    openMainWindow();
}

// Fronts the earliest opened visible main window whose title is not excluded; if there is none,
// nothing changes.
void WindowManager::frontMainWindow(const std::set<std::string>& excludedTitles) {
    for (const auto& entry : mainWindows_) {
        if (entry->window && entry->window->isVisible() && !excludedTitles.contains(entry->window->title().toStdString())) {
            front(entry->window);
            return;
        }
    }
}

void WindowManager::dropMainWindow(QQuickWindow* window) {
    for (auto it = mainWindows_.begin(); it != mainWindows_.end(); ++it) {
        if ((*it)->window == window) {
            // The window is inside its own close handling: it and its model go on the next turn.
            closing_.push_back(*it);
            mainWindows_.erase(it);
            QTimer::singleShot(0, this, [this] { closing_.clear(); });
            // Sent while closing_ still holds the entry, so listeners can let go of its model
            // before it is destroyed.
            emit mainWindowsChanged();
            return;
        }
    }
}

// The flag keeps the event filter and the focus handler out while the containers are half emptied.
// Singletons go first, since the settings window may be reading a main window's model.
void WindowManager::closeAll() {
    closingAll_ = true;
    for (auto& [identifier, window] : singletons_) delete window.data();
    singletons_.clear();
    mainWindows_.clear();
    closing_.clear();
    closingAll_ = false;
}

// Fills in only the services that the environment lacks. Prompts come first because the file
// dialogs are given them.
void WindowManager::providePanels(QQmlEngine& engine, ScanViewModelEnvironment& environment,
                                  std::function<QWindow*()> host) {
    if (!environment.prompts) environment.prompts = std::make_shared<QuickUserPrompts>(engine, host);
    if (!environment.fileDialogs) {
        environment.fileDialogs = std::make_shared<QuickFileDialogService>(engine, host, environment.prompts);
    }
}

// Chooses the window a panel belongs to: the focused one if it is ours, then the preferred one,
// the settings, and the first visible main window. If none is visible, the preferred one is
// returned even though it is hidden or null.
QWindow* WindowManager::panelHost(QWindow* preferred) const {
    const auto shown = [](QWindow* window) { return window && window->isVisible(); };
    if (QWindow* focused = QGuiApplication::focusWindow(); shown(focused) && (entryOf(focused) || isSingleton(focused))) {
        return focused;
    }
    if (shown(preferred)) return preferred;
    if (QWindow* settings = singletonWindow(kSettingsWindow); shown(settings)) return settings;
    for (const auto& entry : mainWindows_) {
        if (shown(entry->window)) return entry->window;
    }
    return preferred;
}

bool WindowManager::isSingleton(const QWindow* window) const {
    for (const auto& [identifier, singleton] : singletons_) {
        if (singleton && singleton == window) return true;
    }
    return false;
}

// Handles closing only; other events pass through. With a main window and the help window open,
// closing the main window drops its entry, and closing help afterwards finds nothing else visible
// and asks the application to quit.
bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || closingAll_) return QObject::eventFilter(watched, event);
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window) return QObject::eventFilter(watched, event);
    bool othersVisible = false;
    for (const auto& entry : mainWindows_) othersVisible |= entry->window && entry->window != window && entry->window->isVisible();
    for (const auto& [identifier, other] : singletons_) othersVisible |= other && other != window && other->isVisible();
    if (!othersVisible) {
        // The last visible window: the application's quit decides whether it closes.
        event->ignore();
        if (options_.lastWindowClosing) options_.lastWindowClosing();
        // Returning true keeps the close event from the window, which stays open until the quit
        // decides.
        return true;
    }
    // A singleton is not dropped: it stays in the map, hidden, for openSingleton() to show again
    // or replace.
    if (entryOf(window)) dropMainWindow(window);
    return QObject::eventFilter(watched, event);
}

// The entry returned belongs to the list, so the pointer is not to be kept past a close. A window
// already dropped is not found, even while closing_ still holds it.
WindowManager::MainWindow* WindowManager::entryOf(const QWindow* window) const {
    for (const auto& entry : mainWindows_) {
        if (entry->window == window) return entry.get();
    }
    return nullptr;
}

// Copies in opening order, each with the identity its window has now rather than the one it opened
// with.
std::vector<MainWindowRequest> WindowManager::mainWindowRequests() const {
    std::vector<MainWindowRequest> requests;
    for (const auto& entry : mainWindows_) requests.push_back(entry->request);
    return requests;
}

std::vector<QQuickWindow*> WindowManager::mainWindows() const {
    std::vector<QQuickWindow*> windows;
    // An entry whose window has been destroyed elsewhere gives a null pointer here.
    for (const auto& entry : mainWindows_) windows.push_back(entry->window);
    return windows;
}

ScanViewModel* WindowManager::modelOf(const QWindow* window) const {
    const MainWindow* entry = entryOf(window);
    return entry ? entry->model.get() : nullptr;
}

MainWindowCommands* WindowManager::commandsOf(const QWindow* window) const {
    const MainWindow* entry = entryOf(window);
    return entry ? entry->commands.get() : nullptr;
}

QQuickWindow* WindowManager::singletonWindow(const QString& identifier) const {
    const auto found = singletons_.find(identifier);
    return found == singletons_.end() ? nullptr : found->second.data();
}

ScanViewModel* WindowManager::focusedModel() const { return modelOf(QGuiApplication::focusWindow()); }

// Once the window focused last has left the list, the earliest opened main window stands in; with
// no main window the result is null.
ScanViewModel* WindowManager::lastFocusedModel() const {
    if (ScanViewModel* model = modelOf(lastFocusedMainWindow_.data())) return model;
    return mainWindows_.empty() ? nullptr : mainWindows_.front()->model.get();
}

// Does nothing without a settings window. With no main window left, the property is set to a null
// model, so the window does not keep a pointer to a destroyed one.
void WindowManager::updateSettingsArchiveModel() {
    if (QQuickWindow* settings = singletonWindow(kSettingsWindow)) {
        settings->setProperty("archiveModel", QVariant::fromValue(lastFocusedModel()));
    }
}

bool WindowManager::hasVisibleWindows() const {
    for (const auto& entry : mainWindows_) {
        if (entry->window && entry->window->isVisible()) return true;
    }
    for (const auto& [identifier, window] : singletons_) {
        if (window && window->isVisible()) return true;
    }
    return false;
}

} // namespace veradon::shell
