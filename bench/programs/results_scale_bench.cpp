// The results screen at scale, as a user meets it: many small groups, and a few groups of many
// byte-identical copies (real files, generated clips copied). For each library it shows the screen,
// focuses the largest group (its proof frames), selects the duplicates, asks to move them to the
// Trash and closes the confirmation, then scrolls the file list with the wheel from end to end and
// back, and reports:
//   - the time to show, to focus, to select and to reach the confirmation;
//   - the frames drawn while nothing changes (3 s of idle once the focused group's frames are
//     shown, and again once the confirmation is closed);
//   - the longest main-thread stall while scrolling and over the whole run (a probe thread asks the
//     main thread for an answer every 10 ms; a main thread silent for 60 s counts as hung and ends
//     the run);
//   - the peak memory of the process.
//
//   results_scale_bench [many|copies|both] [GROUPS] [CLIPS] [COPIES]
//     defaults: both, 1,500 groups of two; 3 clips x 1,000 copies
//
// Runs offscreen with the software scene graph in a temporary container. The copies need ffmpeg;
// without it their files are missing and the frames are placeholders.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include "OffscreenSandbox.hpp"
#include "SingleFolderSource.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "support/FfmpegClips.hpp"
#include "support/ItemTree.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace fs = std::filesystem;
using namespace veradon;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Asks the main thread for an answer every 10 ms and keeps the longest wait for one.
class StallProbe {
public:
    explicit StallProbe(QObject* mainThreadObject) : target_(mainThreadObject), thread_([this] { run(); }) {}
    ~StallProbe() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    double longestMs() const { return longest_.load(); }
    void reset() { longest_ = 0; }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            const auto asked = Clock::now();
            answered_ = false;
            QMetaObject::invokeMethod(
                target_,
                [this] {
                    {
                        std::lock_guard inner(mutex_);
                        answered_ = true;
                    }
                    changed_.notify_all();
                },
                Qt::QueuedConnection);
            if (!changed_.wait_for(lock, std::chrono::seconds(60), [this] { return answered_ || stop_; })) {
                std::printf("  the main thread did not answer for 60 s: hung (peak memory %ld MB)\n", peakMegabytes());
                std::fflush(stdout);
                std::_Exit(2);
            }
            const double waited = millisecondsSince(asked);
            if (waited > longest_.load()) longest_ = waited;
            changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; });
        }
    }

    QObject* target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    bool stop_ = false;
    std::atomic<double> longest_{0};
    std::thread thread_;
};

void processUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until `done` holds and the window has drawn a frame after that.
double untilDrawn(QQuickWindow& window, const std::function<bool()>& done, Clock::time_point start) {
    processUntil(done);
    int frames = 0;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window.update();
    processUntil([&] { return frames > 0; });
    QObject::disconnect(connection);
    return millisecondsSince(start);
}

// The frames the window draws over 3 s of an event loop with nothing to do; 0 when it draws only on
// change.
// Counts the changes of an item's position, size and visibility below `item`, per item.
void watchItems(QQuickItem* item, std::map<QQuickItem*, int>& changes, std::vector<QMetaObject::Connection>& connections) {
    if (!item) return;
    for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged,
                        &QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged, &QQuickItem::visibleChanged})
        connections.push_back(QObject::connect(item, signal, [item, &changes] { ++changes[item]; }));
    for (QQuickItem* child : item->childItems()) watchItems(child, changes, connections);
}

// The frames the window draws over 3 s of an event loop with nothing to do (0 when it draws only on
// change), and the items that kept changing meanwhile (named by their named ancestors), which
// point at what keeps it drawing.
int idleFrames(QQuickWindow& window) {
    std::map<QQuickItem*, int> changes;
    std::vector<QMetaObject::Connection> connections;
    watchItems(window.contentItem(), changes, connections);
    int frames = 0;
    connections.push_back(QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; }));
    const auto start = Clock::now();
    while (millisecondsSince(start) < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (const auto& connection : connections) QObject::disconnect(connection);
    for (const auto& [item, count] : changes) {
        if (count < 10) continue;
        std::printf("    changed %d times while idle: %s '%s' (%.0f x %.0f)", count, item->metaObject()->className(),
                    item->objectName().toStdString().c_str(), item->width(), item->height());
        for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
            if (!at->objectName().isEmpty()) std::printf(" in %s", at->objectName().toStdString().c_str());
        }
        std::printf("\n");
    }
    return frames;
}

void wheel(QQuickWindow& window, QQuickItem* list, bool down) {
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Stamped when sent: the list takes notches stamped at one time as one.
    static const auto origin = Clock::now();
    event.setTimestamp(static_cast<ulong>(millisecondsSince(origin)));
    QGuiApplication::sendEvent(&window, &event);
}

void measure(const char* title, const ScanResult& result, const fs::path& sandbox) {
    std::printf("%s: %zu groups, %zu files\n", title, result.groups.size(), result.assets.size());
    ScanViewModelEnvironment env;
    env.testMode = true;
    env.folders = std::make_shared<SingleFolderSource>((sandbox / "library").string());
    env.scanRunner = [&](const ScanSession&, const ScanPipeline::EventHandler&, const ScanPipeline::PauseGateWait&) {
        return result;
    };
    ScanViewModel model(ScanViewModelRole::windowSession, false, sandbox / "db" / title / "fingerprints.sqlite", env);
    model.startScan();
    processUntil([&] { return model.hasCompletedScan() && !model.isPreparingResultViews(); });
    model.selectGroup(std::nullopt, true); // the screen starts without a focused group

    QQmlEngine engine;
    shell::prepareEngine(engine);
    QQuickWindow window;
    window.resize(1400, 900);
    StallProbe probe(&window);

    // show
    auto start = Clock::now();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/ResultsCleanupView.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(&model)}}));
    if (!root) {
        std::printf("  cannot make the screen: %s\n", component.errorString().toStdString().c_str());
        return;
    }
    auto* screen = qobject_cast<QQuickItem*>(root.get());
    screen->setParentItem(window.contentItem());
    screen->setSize(QSize(1400, 900));
    window.show();
    auto* controller = root->property("controller").value<ResultsCleanupController*>();
    QQuickItem* list = nullptr;
    const double showMs = untilDrawn(window, [&] {
        list = test::findItem(screen, QStringLiteral("fileResults"));
        return !controller->isPreparingProjection() && list && list->property("count").toInt() > 0;
    }, start);
    std::printf("  shown after %.0f ms\n", showMs);

    // focus the largest group: its proof frames
    const MatchGroup* largest = &model.groups()->front();
    for (const MatchGroup& group : *model.groups()) {
        if (group.assets.size() > largest->assets.size()) largest = &group;
    }
    start = Clock::now();
    controller->selectGroup(QString::fromStdString(largest->id));
    const double focusMs = untilDrawn(window, [&] { return !model.proofFrames().empty(); }, start);
    std::printf("  the largest group (%zu copies) focused, its proof frames shown after %.0f ms\n", largest->assets.size(), focusMs);
    std::printf("  %d frames drawn in 3 s while nothing changed\n", idleFrames(window));

    // select the duplicates, then ask to move them
    start = Clock::now();
    model.smartSelect();
    const double selectMs = untilDrawn(window, [&] {
        return !model.selectedAssetIDs().empty() && !model.isPreparingResultViews() && !controller->isPreparingProjection();
    }, start);
    std::printf("  %zu duplicates selected and shown after %.0f ms\n", model.selectedAssetIDs().size(), selectMs);
    // The cleanup bar's Move to Trash: the move is prepared off the main thread (every file checked
    // against what the scan recorded of it), then the confirmation asks.
    start = Clock::now();
    controller->moveToTrashFromCleanupBar();
    const double confirmMs = untilDrawn(window, [&] {
        return controller->hasPendingConfirmation() || !model.isCleanupOperationInProgress();
    }, start);
    if (controller->hasPendingConfirmation()) {
        std::printf("  the move's confirmation shown after %.0f ms\n", confirmMs);
        controller->alertClosed(); // Cancel: nothing moves
        processUntil([&] { return !controller->hasPendingConfirmation(); });
    } else {
        std::printf("  no confirmation after %.0f ms: %s\n", confirmMs, model.errorMessage().value_or("no error").c_str());
    }
    std::printf("  %d frames drawn in 3 s while nothing changed\n", idleFrames(window));

    // scroll end to end and back
    const double stallBeforeScrolling = probe.longestMs();
    probe.reset();
    start = Clock::now();
    int steps = 0;
    for (const bool down : {true, false}) {
        const char* end = down ? "atYEnd" : "atYBeginning";
        int stuck = 0; // steps in a row that left the list where it was
        while (!list->property(end).toBool() && stuck < 20) {
            const qreal before = list->property("contentY").toReal();
            wheel(window, list, down);
            ++steps;
            // the next notch comes while the list still moves, as from a hand turning the wheel
            const auto turned = Clock::now();
            while (millisecondsSince(turned) < 16) QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
            stuck = list->property("contentY").toReal() == before ? stuck + 1 : 0;
        }
        if (stuck > 0) std::printf("  the wheel stopped moving the list at %.0f of %.0f\n", list->property("contentY").toReal(), list->property("contentHeight").toReal());
    }
    std::printf("  scrolled end to end and back in %d wheel steps, %.0f ms; longest main-thread stall %.0f ms\n", steps,
                millisecondsSince(start), probe.longestMs());

    std::printf("  longest main-thread stall over the run %.0f ms (scrolling included); peak memory so far %ld MB\n",
                std::max(stallBeforeScrolling, probe.longestMs()), peakMegabytes());
}

// A small file at `path` and its asset, with what a scan records of the file.
VideoAsset smallFile(const std::string& id, const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    VideoAsset asset = test::AssetBuilder(id, path.string()).size(static_cast<std::int64_t>(bytes.size())).exactHash(bytes);
    asset.fileIdentitySnapshot = VideoAsset::FileIdentitySnapshot::capture(asset.url);
    return asset;
}

ScanResult manyGroups(std::size_t count, const fs::path& library) {
    ScanResult result;
    for (std::size_t g = 0; g < count; ++g) {
        const std::string id = "g" + std::to_string(g);
        const std::string bytes = std::string(4000 - id.size(), '.') + id;
        result.assets.push_back(smallFile(id + "a", library / "keep" / (id + ".mp4"), bytes));
        result.assets.push_back(smallFile(id + "b", library / ("copies " + std::to_string(g % 50)) / (id + ".mp4"), bytes));
        result.decisions.push_back(test::decision(id + "a", id + "b", MatchKind::exact));
    }
    result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(result.assets, result.decisions);
    return result;
}

ScanResult manyCopies(std::size_t clips, std::size_t copies, const fs::path& library) {
    ScanResult result;
    const bool withFiles = !test::ffmpegProgram().empty();
    for (std::size_t c = 0; c < clips; ++c) {
        const fs::path folder = library / ("clip " + std::to_string(c));
        fs::create_directories(folder);
        const fs::path original = folder / "copy 0.mp4";
        // each clip its own size, so each has its own bytes
        const std::string dimensions = std::to_string(160 + 16 * c) + "x120";
        if (withFiles && !test::makeClip(original, "testsrc2=size=" + dimensions + ":rate=10:duration=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"})) {
            std::printf("cannot make the clip %s\n", original.c_str());
            std::exit(1);
        }
        const std::int64_t size = withFiles ? static_cast<std::int64_t>(fs::file_size(original)) : 4000;
        for (std::size_t k = 0; k < copies; ++k) {
            const fs::path path = folder / ("copy " + std::to_string(k) + ".mp4");
            if (withFiles && k > 0) fs::copy_file(original, path);
            const std::string id = "c" + std::to_string(c) + "-" + std::to_string(k);
            VideoAsset asset = test::AssetBuilder(id, path.string()).size(size).exactHash("clip" + std::to_string(c));
            asset.metadata.duration = 2;
            // what a scan records of each file, which the move checks again before it asks
            if (withFiles) asset.fileIdentitySnapshot = VideoAsset::FileIdentitySnapshot::capture(asset.url);
            result.assets.push_back(asset);
            if (k > 0) result.decisions.push_back(test::decision("c" + std::to_string(c) + "-0", id, MatchKind::exact));
        }
    }
    result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(result.assets, result.decisions);
    if (!withFiles) std::printf("(ffmpeg is not installed: the copies have no files)\n");
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as soon as it is measured
    const std::string which = argc > 1 ? argv[1] : "both";
    const std::size_t groups = argc > 2 ? std::stoul(argv[2]) : 1'500;
    const std::size_t clips = argc > 3 ? std::stoul(argv[3]) : 3;
    const std::size_t copies = argc > 4 ? std::stoul(argv[4]) : 1'000;
    test::TempDir sandbox;
    prepareOffscreenSandbox(sandbox.path());
    QGuiApplication application(argc, argv);
    shell::prepareApplication(application);
    // the move asks before it moves, and the bench cancels it
    SharedAppContainer::userDefaults().set(settingsKeys::confirmBeforeTrash, true);
    const fs::path library = sandbox.path() / "library";
    if (which == "many" || which == "both") measure("many groups", manyGroups(groups, library), sandbox.path());
    if (which == "copies" || which == "both") measure("groups of many copies", manyCopies(clips, copies, library), sandbox.path());
    std::printf("peak memory %ld MB\n", peakMegabytes());
    return 0;
}
