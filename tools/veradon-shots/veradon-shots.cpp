// veradon-shots: scans folders with the application's own model in a throwaway container, offscreen,
// and writes a PNG of every view and sheet it knows into OUTDIR, for people to look at.
//
//   veradon-shots [--screen=WIDTHxHEIGHT] [--right-to-left] OUTDIR FOLDER...
//
// --screen puts the windows on a screen of that size (each window and stage at most as large);
// --right-to-left shows them in Arabic, laid out right to left.
//
// The folders are only read: no file is selected for a real move, and the move confirmation and the
// cleanup report are shown for prepared or made-up outcomes. HOME and XDG_* point into the
// temporary container, which is removed at the end; the user's settings and database stay untouched.

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/store/FingerprintStore.hpp"
#include "app/session/cleanup/CleanupReport.hpp"
// results lists, proof inspector and sheets
#include "app/presenters/results/TrashAlertButton.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "app/session/ScanViewModel.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/FileURL.hpp"
#include "shell/launch/ShellSetup.hpp"
// The application shell's windows.
#include "app/launch/BundleInformation.hpp"
#include "app/presenters/shell/AboutPanelContent.hpp"
#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/shell/UpdateDialogController.hpp"

namespace fs = std::filesystem;
using namespace veradon;

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "veradon-shots: " << message << "\n";
    std::exit(1);
}

// A throwaway HOME with the XDG folders where a desktop has them by default, and the temporary
// folder, removed at the end.
class TemporaryContainer {
public:
    TemporaryContainer() {
        std::string pattern = (fs::temp_directory_path() / "veradon-shots-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("cannot create a temporary container");
        root_ = pattern;
        for (const auto& [variable, folder] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", ".local/share"},
                                               {"XDG_CONFIG_HOME", ".config"}, {"XDG_CACHE_HOME", ".cache"},
                                               {"XDG_STATE_HOME", ".local/state"}, {"XDG_RUNTIME_DIR", "runtime"},
                                               {"TMPDIR", "tmp"}}) { // a test-mode model's database too
            const fs::path path = root_ / folder;
            fs::create_directories(path);
            ::setenv(variable, path.c_str(), 1);
        }
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }
    ~TemporaryContainer() {
        std::error_code error;
        fs::remove_all(root_, error);
    }

private:
    fs::path root_;
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Refreshes the model's mirror of the agent's state and waits until it is shown.
void refreshIncomingState(ScanViewModel& model) {
    bool applied = false;
    model.refreshIncomingState([&applied] { applied = true; });
    waitUntil([&] { return applied; }, std::chrono::seconds(30));
}

// The screen's size when one was given: no window or stage is larger.
QSize screenSize;
QSize onScreen(QSize size) { return screenSize.isValid() ? size.boundedTo(screenSize) : size; }
// Arabic, laid out right to left, as the windows that host the staged views lay them out.
bool rightToLeft = false;

// Lets bindings, layouts and queued deliveries run.
void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// An object of one of the module's types, made with its initial properties.
std::unique_ptr<QObject> createFromModule(QQmlEngine& engine, const QString& type, const QVariantMap& properties) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/") + type));
    if (!component.isReady()) fail("cannot load " + type.toStdString() + ": " + component.errorString().toStdString());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    if (!object) fail("cannot make " + type.toStdString() + ": " + component.errorString().toStdString());
    return object;
}

// Writes what the window shows to <folder>/<name>.png and prints the file's path.
void writeShot(QQuickWindow& window, const fs::path& folder, const std::string& name) {
    settle();
    const QImage image = window.grabWindow();
    const fs::path path = folder / (name + ".png");
    if (!image.save(QString::fromStdString(path.string()))) fail("cannot write " + path.string());
    std::cout << path.string() << "\n";
}

// One window showing one module type; `shoot` writes what it shows.
class Stage {
public:
    Stage(QQmlEngine& engine, const QString& type, const QVariantMap& properties, QSize size, fs::path folder)
        : folder_(std::move(folder)), root_(createFromModule(engine, type, properties)) {
        auto* item = qobject_cast<QQuickItem*>(root_.get());
        if (!item) fail(type.toStdString() + " is not an item");
        item->setParentItem(window_.contentItem());
        if (rightToLeft) {
            QQmlProperty::write(item, QStringLiteral("LayoutMirroring.enabled"), true, qmlContext(item));
            QQmlProperty::write(item, QStringLiteral("LayoutMirroring.childrenInherit"), true, qmlContext(item));
        }
        item_ = item;
        resize(size);
        window_.show();
    }
    ~Stage() { root_.reset(); }

    QObject* root() const { return root_.get(); }
    void resize(QSize wanted) {
        const QSize size = onScreen(wanted);
        window_.resize(size);
        item_->setSize(size);
        settle();
    }
    void shoot(const std::string& name) { writeShot(window_, folder_, name); }

private:
    fs::path folder_;
    QQuickWindow window_;
    std::unique_ptr<QObject> root_;
    QQuickItem* item_ = nullptr;
};

// ---- results lists, proof inspector and sheets -------------------------------------------------

// One window showing one sheet of the module, opened by the screen flag it follows.
class SheetStage {
public:
    SheetStage(QQmlEngine& engine, const QString& type, const QVariantMap& properties, QSize size, fs::path folder)
        : folder_(std::move(folder)), root_(createFromModule(engine, type, properties)) {
        window_.resize(onScreen(size));
        root_->setProperty("parent", QVariant::fromValue(window_.contentItem()));
        window_.show();
        QMetaObject::invokeMethod(root_.get(), "open");
        settle();
    }
    ~SheetStage() { root_.reset(); }
    void shoot(const std::string& name) { writeShot(window_, folder_, name); }

private:
    fs::path folder_;
    QQuickWindow window_;
    std::unique_ptr<QObject> root_;
};

// The file, folder and bundle lists, the proof inspector (loading and with frames) and the four
// supporting sheets, over the scan's result with Smart Select's selection. Nothing moves: the move
// is only prepared, for the review of the files it would take.
void shootResultLists(QQmlEngine& engine, ScanViewModel& model, const fs::path& output) {
    SharedAppContainer::userDefaults().set(settingsKeys::confirmBeforeTrash, true);
    model.reloadPreferences();
    ResultsCleanupController controller;
    controller.setModel(&model);
    model.smartSelect();
    waitUntil([&] { return !model.isPreparingResultViews() && !controller.isPreparingProjection(); }, std::chrono::minutes(2));
    const QVariantMap properties{{"controller", QVariant::fromValue(&controller)}};

    for (const auto& [type, name] : {std::pair{"FileResultsView.qml", "list-files"}, {"FolderResultsView.qml", "list-folders"},
                                     {"BundleResultsView.qml", "list-bundles"}}) {
        Stage stage(engine, QString::fromLatin1(type), properties, QSize(900, 820), output);
        stage.shoot(name);
    }
    {
        Stage stage(engine, QStringLiteral("ProofInspectorView.qml"), properties, QSize(440, 900), output);
        if (!model.groups()->empty()) controller.selectGroup(QString::fromStdString(model.groups()->front().id));
        stage.shoot("inspector-loading");
        waitUntil([&] { return !model.proofFrames().empty(); }, std::chrono::minutes(2));
        stage.root()->setProperty("detailsExpanded", true);
        stage.shoot("inspector-frames");
    }
    controller.setShowsSmartSelectHelp(true);
    SheetStage(engine, QStringLiteral("SmartSelectHelpView.qml"), properties, QSize(900, 760), output).shoot("sheet-smart-select");
    controller.setShowsSmartSelectHelp(false);
    if (model.protectedFolders().empty() && !model.groups()->empty()) {
        model.protectFolderPath(model.groups()->front().assets.front().folderPath());
    }
    controller.setShowsProtectedFolders(true);
    SheetStage(engine, QStringLiteral("ProtectedFoldersView.qml"), properties, QSize(900, 700), output).shoot("sheet-protected");
    controller.setShowsProtectedFolders(false);
    controller.setShowsBundleReview(true);
    SheetStage(engine, QStringLiteral("BundleReviewView.qml"), properties, QSize(1100, 820), output).shoot("sheet-bundle-review");
    controller.setShowsBundleReview(false);

    controller.moveToTrashFromCleanupBar(); // prepares only: the confirmation is asked for first
    if (waitUntil([&] { return controller.hasPendingConfirmation(); }, std::chrono::minutes(2))) {
        controller.triggerAlertButton(static_cast<int>(TrashAlertButton::Action::reviewSelectedFiles));
        SheetStage(engine, QStringLiteral("TrashSelectionReviewView.qml"), properties, QSize(1000, 760), output)
            .shoot("sheet-trash-review");
        controller.closeTrashSelectionReview();
    } else {
        std::cerr << "veradon-shots: no move to review (nothing selected?)\n";
    }
}

// The main window's states: the results and the drop overlay over the scanned model, the start
// screen, a dashboard in the middle of a large scan (a scan that reports fixed counters and runs
// until stopped), the no-results screen, and the help window.
ContentViewController* contentController(Stage& stage) {
    return qobject_cast<ContentViewController*>(stage.root()->property("controller").value<QObject*>());
}

ScanViewModelEnvironment::ScanRunner midScanRunner() {
    return [](const ScanSession&, const ScanPipeline::EventHandler& handler, const ScanPipeline::PauseGateWait& pause) {
        ScanProgress progress;
        progress.phase = ScanPhase::findDuplicates;
        progress.discoveredVideos = progress.analyzedVideos = 1240;
        progress.exactPrefilterVideos = progress.exactPrefilteredVideos = 310;
        progress.exactHashVideos = progress.exactHashedVideos = 84;
        progress.visualProbeVideos = 920;
        progress.visualProbedVideos = 512;
        progress.probableGroups = 6;
        progress.activeFiles = std::vector<std::string>{"Holiday 2019.mov", "Drone pass B.mp4"};
        handler(ScanEvent{ScanEvent::PhaseStarted{ScanPhase::findDuplicates, progress}});
        handler(ScanEvent{ScanEvent::Progress{progress}});
        while (!cancellation::isCancelled()) {
            pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ScanResult{};
    };
}

ScanViewModelEnvironment::ScanRunner emptyScanRunner() {
    return [](const ScanSession&, const ScanPipeline::EventHandler&, const ScanPipeline::PauseGateWait&) {
        ScanResult result;
        result.progress.phase = ScanPhase::verifyMatches;
        result.progress.discoveredVideos = result.progress.analyzedVideos = 42;
        result.progress.currentFile = "No duplicate groups found";
        return result;
    };
}

void shootMainWindow(QQmlEngine& engine, ScanViewModel& scanned, const std::vector<FileURL>& folders,
                     const fs::path& output) {
    const QSize size(1280, 820);
    {
        Stage main(engine, QStringLiteral("ContentView.qml"), {{"viewModel", QVariant::fromValue(&scanned)}}, size, output);
        main.shoot("main-results");
        if (auto* controller = contentController(main)) {
            controller->setDropTargeted(true);
            main.shoot("main-drop-overlay");
            controller->setDropTargeted(false);
        }
    }
    {
        ScanViewModelEnvironment environment;
        environment.testMode = true;
        environment.scanRunner = midScanRunner();
        ScanViewModel model(ScanViewModelRole::windowSession, false, std::nullopt, environment);
        model.forgetAuthorizedFolders();
        Stage main(engine, QStringLiteral("ContentView.qml"), {{"viewModel", QVariant::fromValue(&model)}}, size, output);
        main.shoot("main-start");
        model.addDroppedFolders(folders);
        main.shoot("main-ready");
        model.startScan();
        waitUntil([&] { return model.progress().visualProbeVideos > 0; }, std::chrono::seconds(30));
        main.shoot("main-dashboard");
        model.toggleScanPlayback();
        waitUntil([&] { return model.isPaused(); }, std::chrono::seconds(30));
        main.shoot("main-dashboard-paused");
        model.stopScan();
        waitUntil([&] { return !model.isScanning(); }, std::chrono::seconds(30));
    }
    {
        ScanViewModelEnvironment environment;
        environment.testMode = true;
        environment.scanRunner = emptyScanRunner();
        ScanViewModel model(ScanViewModelRole::windowSession, false, std::nullopt, environment);
        Stage main(engine, QStringLiteral("ContentView.qml"), {{"viewModel", QVariant::fromValue(&model)}}, size, output);
        model.startScan();
        waitUntil([&] { return model.hasCompletedScan() && !model.isScanning(); }, std::chrono::seconds(30));
        main.shoot("main-no-results");
        // A move that took the last duplicates away: the report over the finished cleanup.
        model.setGroups(scanned.groups());
        settle();
        model.setIsMovingToTrash(true);
        model.setGroups(nullptr);
        model.setIsMovingToTrash(false);
        CleanupReport report;
        report.movedCount = report.requestedCount = 3;
        model.setCleanupReport(report);
        main.shoot("main-cleanup-finished");
        model.setCleanupReport(std::nullopt);
        main.shoot("main-cleanup-finished-dismissed");
    }
    {
        Stage help(engine, QStringLiteral("HelpGuideView.qml"), {}, QSize(900, 640), output);
        help.shoot("help");
    }
}

// The settings window: each pane, the monitor consent, a reset confirmation and its notice, the
// precision picker as a menu, the preferred keeper folders and the archive card. The settings are
// written into the temporary container only.
void shootSettings(QQmlEngine& engine, ScanViewModel& model, const fs::path& output) {
    SoftwareUpdateManager::Environment updateEnvironment;
    updateEnvironment.testMode = true;
    SoftwareUpdateManager updates(updateEnvironment);
    Stage stage(engine, QStringLiteral("SettingsView.qml"),
                {{"viewModel", QVariant::fromValue(&model)}, {"updates", QVariant::fromValue(static_cast<QObject*>(&updates))}},
                QSize(780, 900), output);
    auto* controller = stage.root()->property("controller").value<SettingsController*>();
    if (!controller) fail("the settings window has no controller");
    auto* tabs = stage.root()->findChild<QObject*>(QStringLiteral("settingsTabs"));
    if (!tabs) fail("the settings window has no tabs");
    const auto showTab = [&](int index) {
        tabs->setProperty("currentIndex", index);
        settle();
    };
    const std::array names = {"general", "scan", "cleanup", "privacy", "advanced"};
    for (int index = 0; index < 5; ++index) {
        showTab(index);
        stage.shoot(std::string("settings-") + names[static_cast<std::size_t>(index)]);
    }
    // The monitor consent, then the picker as a menu in a narrow window.
    showTab(1);
    controller->toggleIncomingMonitor();
    stage.shoot("settings-consent-alert");
    controller->consentTriggered(0);
    stage.resize(QSize(440, 900));
    stage.shoot("settings-scan-narrow");
    stage.resize(QSize(780, 900));
    // The preferred keeper folders under their strategy.
    const QString strategy = controller->values().value("keeperStrategyRaw").toString();
    SharedAppContainer::userDefaults().set(settingsKeys::preferredKeeperFolders,
                                           Json::array({"/media/archive/Masters", "/home/me/Videos/Family"}));
    controller->setText(QStringLiteral("keeperStrategyRaw"), QStringLiteral("preferredFolders"));
    showTab(2);
    stage.shoot("settings-cleanup-preferred");
    controller->setText(QStringLiteral("keeperStrategyRaw"), strategy);
    // A reset confirmation, and the notice of its outcome.
    showTab(3);
    controller->requestConfirmation(QStringLiteral("reset-ignored"));
    stage.shoot("settings-reset-alert");
    controller->confirmationTriggered(1);
    stage.shoot("settings-notice");
    controller->dismissNotice();
    // The archive card over the Advanced pane.
    showTab(4);
    model.setIsImportingScanArchive(true);
    model.setScanArchiveImportProgress(0.5);
    stage.shoot("settings-archive-card");
    model.setIsImportingScanArchive(false);
    settle();
}

// The "Added Files Review" window over events seeded like the agent's: copies of the first group's
// files in a folder of the temporary home play the newly added files, the scanned files their
// library matches. Nothing is moved or merged; the comparison sheet shows a real comparison.
void shootIncomingReview(QQmlEngine& engine, ScanViewModel& model, const fs::path& output) {
    if (model.groups()->empty()) {
        std::cerr << "veradon-shots: no duplicate group to seed the review window with\n";
        return;
    }
    const fs::path added = fs::path(std::getenv("HOME")) / "Added Files" / "Holiday";
    fs::create_directories(added);
    std::vector<IncomingDuplicateEvent> events;
    const auto& group = model.groups()->front();
    for (std::size_t i = 0; i < group.assets.size() && i < 2; ++i) {
        const VideoAsset& original = group.assets[i];
        VideoAsset copy = original;
        const fs::path path = added / ("new " + original.displayName());
        std::error_code copyError;
        fs::copy_file(original.url.fsPath(), path, fs::copy_options::overwrite_existing, copyError);
        copy.url = FileURL::fromPath(path);
        copy.id = path.string();
        IncomingDuplicateEvent event;
        event.id = "shots-" + std::to_string(i);
        event.newAsset = copy;
        event.matchedAssets = group.assets;
        event.decisions = group.decisions;
        const auto advice = IncomingDuplicatePolicy::recommendation(event.allAssets());
        event.recommendedKeepAssetID = advice.keepAssetID;
        event.recommendedTrashAssetIDs = advice.trashAssetIDs;
        event.createdAt = Date::now();
        event.reviewState = i == 0 ? IncomingReviewState::unread : IncomingReviewState::reviewed;
        model.libraryStore().saveIncomingDuplicateEvent(event);
        events.push_back(event);
    }
    if (events.empty()) return;
    refreshIncomingState(model);

    Stage stage(engine, QStringLiteral("IncomingDuplicatesView.qml"), {{"viewModel", QVariant::fromValue(&model)}},
                QSize(1280, 820), output);
    auto* review = stage.root()->property("controller").value<IncomingReviewController*>();
    if (!review) fail("the review window has no controller");
    stage.shoot("review-window");

    review->requestTrashRecommended();
    stage.shoot("review-trash-confirmation");
    review->cancelTrash();

    try {
        const auto& event = events.front();
        const VideoAsset& matched = event.matchedAssets.front();
        auto comparison = FolderComparisonService().compare(FileURL::fromPath(added, true),
                                                            matched.url.deletingLastPathComponent());
        review->presentComparison(FolderComparisonContext{event, matched, std::move(comparison)});
        stage.shoot("review-compare-sheet");
        if (auto* sheet = review->comparison()) {
            sheet->setStatusShown(QStringLiteral("equal"), true);
            stage.shoot("review-compare-sheet-all");
            sheet->chooseMergeTarget(QStringLiteral("incoming"));
            stage.shoot("review-merge-confirmation");
            sheet->cancelMerge();
        }
        review->closeComparison();
    } catch (const std::exception& failure) {
        std::cerr << "veradon-shots: no comparison sheet: " << failure.what() << "\n";
    }

    review->setSearchText(QStringLiteral("no file has this name"));
    stage.shoot("review-filtered-empty");
    review->setSearchText(QString());

    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event.id);
    model.libraryStore().removeIncomingDuplicateEvents({ids.begin(), ids.end()});
    refreshIncomingState(model);
    stage.shoot("review-empty");
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    for (; first < argc && std::string_view(argv[first]).starts_with("--"); ++first) {
        const std::string_view option(argv[first]);
        int width = 0;
        int height = 0;
        if (option == "--right-to-left") {
            rightToLeft = true;
        } else if (std::sscanf(argv[first], "--screen=%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            screenSize = QSize(width, height);
        } else {
            fail("unknown option " + std::string(option));
        }
    }
    if (argc - first < 2) {
        std::cerr << "usage: veradon-shots [--screen=WIDTHxHEIGHT] [--right-to-left] OUTDIR FOLDER...\n";
        return 2;
    }
    const fs::path output = fs::absolute(argv[first]);
    std::vector<FileURL> folders;
    for (int i = first + 1; i < argc; ++i) {
        const fs::path folder = fs::absolute(argv[i]).lexically_normal();
        if (!fs::is_directory(folder)) fail(folder.string() + " is not a folder");
        folders.push_back(FileURL::fromPath(folder, true));
    }
    std::error_code error;
    fs::create_directories(output, error);
    if (error) fail("cannot create " + output.string() + ": " + error.message());

    const TemporaryContainer container;
    std::string platform = "offscreen";
    if (screenSize.isValid()) {
        const fs::path screens = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "screens.json";
        std::ofstream(screens) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": "
                               << screenSize.width() << ", \"height\": " << screenSize.height() << "}]}";
        platform += ":configfile=" + screens.string();
    }
    if (rightToLeft && !SharedAppContainer::userDefaults().set(settingsKeys::language, std::string("arabic"))) {
        fail("cannot choose Arabic");
    }
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    shell::prepareProcess();
    QGuiApplication application(argc, argv);
    shell::prepareApplication(application);

    ScanViewModelEnvironment environment;
    environment.testMode = true; // no monitor wiring
    // The database where the program keeps it, inside the throwaway home (Settings › Advanced shows it).
    ScanViewModel model(ScanViewModelRole::windowSession, false, FingerprintStore::defaultDatabaseURL(), environment);
    model.addDroppedFolders(folders);
    model.startScan();
    std::cerr << "veradon-shots: scanning...\n";
    if (!waitUntil([&] { return model.hasCompletedScan() && !model.isScanning(); }, std::chrono::minutes(30))) {
        fail("the scan did not finish");
    }
    std::cerr << "veradon-shots: " << model.groups()->size() << " duplicate groups\n";

    QQmlEngine engine;
    shell::prepareEngine(engine);
    Stage stage(engine, QStringLiteral("ResultsCleanupView.qml"), {{"viewModel", QVariant::fromValue(&model)}},
                QSize(1280, 820), output);
    auto* controller = stage.root()->property("controller").value<ResultsCleanupController*>();
    if (!controller) fail("the results screen has no controller");
    waitUntil([&] { return !controller->isPreparingProjection(); }, std::chrono::seconds(60));

    // The three modes, wide.
    for (int mode = 0; mode < 3; ++mode) {
        controller->setMode(mode);
        stage.shoot(std::string("results-") + std::array{"files", "folders", "bundles"}[static_cast<std::size_t>(mode)]);
    }
    controller->setMode(0);

    // Smart Select's proposal, then the narrow arrangement.
    model.smartSelect();
    waitUntil([&] { return !model.selectedAssetIDs().empty(); }, std::chrono::seconds(30));
    waitUntil([&] { return !controller->isPreparingProjection() && !model.isPreparingResultViews(); },
              std::chrono::seconds(30));
    stage.shoot("results-selected");
    stage.resize(QSize(940, 820));
    stage.shoot("results-narrow");
    stage.resize(QSize(1280, 820));

    // The move confirmation of the selection (prepared and checked, never carried out).
    if (!model.selectedAssetIDs().empty()) {
        controller->moveToTrashFromCleanupBar();
        if (waitUntil([&] { return controller->hasPendingConfirmation(); }, std::chrono::seconds(60))) {
            stage.shoot("confirmation-alert");
            controller->alertClosed();
        } else {
            std::cerr << "veradon-shots: no confirmation to show (the setting may move at once; nothing was moved)\n";
        }
        waitUntil([&] { return !model.isCleanupOperationInProgress(); }, std::chrono::seconds(30));
    }

    // A cleanup report of a made-up outcome: part moved, the Trash unavailable for the rest.
    CleanupReport report;
    report.movedCount = 3;
    report.requestedCount = 5;
    report.movedFolderCount = 1;
    report.failureMessage = "The Trash is unavailable for some of the selected files.";
    report.collectionURLs = {FileURL("/media/nas/#recycle/Veradon 2026-12-12", true)};
    report.receiptURLs = {FileURL("/media/nas/#recycle/Veradon 2026-12-12/Veradon move receipt.json")};
    report.canChooseAlternative = true;
    model.setCleanupReport(report);
    {
        // The window hosts the report sheet; here it is shown alone.
        CleanupReportController reports;
        reports.setModel(&model);
        SheetStage(engine, QStringLiteral("CleanupReportView.qml"), {{"report", reports.report()}}, QSize(1280, 820), output)
            .shoot("cleanup-report");
    }
    model.setCleanupReport(std::nullopt);
    settle();

    // The busy card of a move, and the archive export card.
    model.setIsMovingToTrash(true);
    stage.shoot("results-moving");
    model.setIsMovingToTrash(false);
    model.setIsExportingScanArchive(true);
    model.setScanArchiveExportProgress(0.85);
    stage.shoot("archive-export-card");
    model.setIsExportingScanArchive(false);
    settle();

    // The application shell: a main window with each menu open, and the About panel.
    {
        auto shootWindow = [&](QQuickWindow& window, const std::string& name) {
            settle();
            const fs::path path = output / (name + ".png");
            if (!window.grabWindow().save(QString::fromStdString(path.string()))) fail("cannot write " + path.string());
            std::cout << path.string() << "\n";
        };
        auto makeWindow = [&](const QString& type, const QVariantMap& properties) {
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/") + type));
            std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(properties)));
            if (!window) fail("cannot make " + type.toStdString() + ": " + component.errorString().toStdString());
            return window;
        };
        MainWindowCommands commands(model, {});
        commands.setFocusedModel(&model);
        auto mainWindow = makeWindow(QStringLiteral("MainWindowScene.qml"),
                                     {{"viewModel", QVariant::fromValue(&model)},
                                      {"commands", QVariant::fromValue(&commands)},
                                      {"restoresLastAnalysis", false}});
        mainWindow->resize(onScreen(QSize(1280, 860)).expandedTo(mainWindow->minimumSize()));
        mainWindow->show();
        // The results screen builds its lists off the main thread.
        for (int i = 0; i < 6; ++i) settle();
        shootWindow(*mainWindow, "main-window");
        // The sidebar back beside the results: the window still fits its screen.
        if (auto* content = mainWindow->findChild<ContentViewController*>()) {
            content->setSidebarShown(true);
            settle();
            mainWindow->resize(mainWindow->size().expandedTo(mainWindow->minimumSize()));
            shootWindow(*mainWindow, "main-window-sidebar");
            content->setSidebarShown(false);
        }
        for (const char* name : {"file", "scan", "cleanup", "monitor", "help"}) {
            QObject* menu = mainWindow->findChild<QObject*>(QString::fromUtf8(name) + QStringLiteral("Menu"));
            if (!menu) fail(std::string("no menu ") + name);
            QMetaObject::invokeMethod(menu, "open");
            shootWindow(*mainWindow, std::string("menu-") + name);
            QMetaObject::invokeMethod(menu, "close");
        }
        mainWindow.reset();

        AboutPanelContent about(bundleInformation());
        auto aboutWindow = makeWindow(QStringLiteral("AboutWindow.qml"), {{"content", QVariant::fromValue(&about)}});
        aboutWindow->show();
        shootWindow(*aboutWindow, "about");

        // The update dialog in each of its moments.
        using Phase = UpdateCheckStatus::Phase;
        UpdateDialogContent::Facts facts{.currentVersion = "2.3"};
        const std::string notes = "Faster duplicate checks for long videos.\nThe review window remembers its column widths.";
        UpdateDialogController updates([&] { return facts; });
        auto updateWindow = makeWindow(QStringLiteral("SoftwareUpdateWindow.qml"), {{"controller", QVariant::fromValue(&updates)}});
        updateWindow->show();
        const std::pair<const char*, UpdateCheckStatus> moments[] = {
            {"update-checking", {.phase = Phase::checking}},
            {"update-up-to-date", {.phase = Phase::upToDate}},
            {"update-downloading", {.phase = Phase::downloading, .version = "2.4", .notes = notes, .received = 18'400'000, .total = 41'000'000}},
            {"update-ready", {.phase = Phase::ready, .version = "2.4", .notes = notes}},
            {"update-failed", {.phase = Phase::failed, .failure = "The update is improperly signed and could not be validated."}},
        };
        for (const auto& [name, status] : moments) {
            facts.status = status;
            updates.refresh();
            shootWindow(*updateWindow, name);
        }
    }

    // The results lists, the proof inspector and the sheets.
    shootResultLists(engine, model, output);
    shootMainWindow(engine, model, folders, output);
    shootSettings(engine, model, output);
    shootIncomingReview(engine, model, output);
    return 0;
}
