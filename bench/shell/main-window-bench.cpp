// main-window-bench: the main window's animation timers and drawing.
//
// Prints how many times the animation beat (the scan guide, the radar and the scan's published
// progress step on it) fired during 10 seconds of each
// state of a main window over a real model (idle, scanning, paused, scanning under reduced
// motion), the time to paint one radar frame at 620 x 360 with the software painter, and the time
// to evaluate the dashboard's and guide's texts a million times.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include "app/presenters/mainwindow/ScanDashboardContent.hpp"
#include "app/qt/AnimationBeat.hpp"
#include "app/presenters/mainwindow/ScanGuide.hpp"
#include "app/presenters/mainwindow/ScanGuideController.hpp"
#include "app/presenters/mainwindow/ScanProgressDisplay.hpp"
#include "app/session/ScanViewModel.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "shell/images/VideoRadarItem.hpp"
#include "shell/images/VideoRadarPainter.hpp"

namespace fs = std::filesystem;
using namespace veradon;

namespace {

// Counts the timer events of the animation beat.
class AnimationTimerCounter : public QObject {
public:
    // Set back to zero by each measurement once the window has settled.
    int count = 0;
    // Installed on the application, so it sees the events of the main thread's objects before they
    // are delivered. A timer event counts when its receiver is a QTimer whose parent is an
    // AnimationBeat; for other receivers the casts give null and nothing is added. Returning false
    // lets each event go on to its receiver, so the animations run as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            auto* timer = qobject_cast<QTimer*>(watched);
            QObject* owner = timer ? timer->parent() : nullptr;
            if (qobject_cast<AnimationBeat*>(owner)) ++count;
        }
        return false;
    }
};

void spinFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    // Each pass handles pending events for up to 20 ms and then sleeps for 2 ms, so the loop
    // leaves the processor mostly idle. A timer can fire slightly late because of the sleep, and
    // the total can overrun by about one pass.
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

template <typename Condition>
void waitFor(Condition condition) {
    // Gives up after 30 seconds and returns in either case; the caller is not told whether the
    // condition was met.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A scan partway through its duplicate search: analysis and prefilter are complete, while 512 of
// 12,000 visual probes, about 4%, are done.
ScanProgress midScanProgress() {
    ScanProgress progress;
    progress.phase = ScanPhase::findDuplicates;
    progress.discoveredVideos = progress.analyzedVideos = 1240;
    progress.exactPrefilterVideos = progress.exactPrefilteredVideos = 310;
    progress.visualProbeVideos = 12000;
    progress.visualProbedVideos = 512;
    progress.activeFiles = std::vector<std::string>{"a.mov", "b.mp4"};
    return progress;
}

} // namespace

int main(int argc, char** argv) {
    // A throwaway container for the model's settings and database.
    std::string pattern = (fs::temp_directory_path() / "veradon-main-window-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer,
    // and pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    // HOME has an empty folder name and so points at the root itself; the others get subfolders.
    // All of this has to be set before Qt and the model start looking up their directories.
    for (const auto& [variable, folder] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
                                           {"XDG_RUNTIME_DIR", "runtime"}}) {
        fs::create_directories(root / folder);
        ::setenv(variable, (root / folder).c_str(), 1);
    }
    // The XDG base directory rules want the runtime directory open to its owner alone, which is
    // mode 0700.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    fs::create_directories(root / "library");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    // Comes after the environment is complete and before the application object exists, because Qt
    // picks its platform plugin while that object is being constructed.
    shell::prepareProcess();
    QGuiApplication application(argc, argv);
    shell::prepareApplication(application);

    AnimationTimerCounter counter;
    application.installEventFilter(&counter);

    {
        // This scope ends before the paint and text timings, so the model, engine and window are
        // gone by then and cannot compete with them.
        ScanViewModelEnvironment environment;
        environment.testMode = true;
        // Publishes one progress and then idles until it is cancelled, so the scanning state lasts
        // as long as the measurements need. The gate is visited about every 20 ms, which is how a
        // pause takes hold.
        environment.scanRunner = [](const ScanSession&, const ScanPipeline::EventHandler& handler,
                                    const ScanPipeline::PauseGateWait& pause) {
            handler(ScanEvent{ScanEvent::Progress{midScanProgress()}});
            while (!cancellation::isCancelled()) {
                pause();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return ScanResult{};
        };
        ScanViewModel model(ScanViewModelRole::windowSession, false, std::nullopt, environment);
        model.addDroppedFolders({FileURL::fromPath(root / "library", true)});
        model.stopScan(); // a drop may start a scan; the window starts idle
        waitFor([&] { return !model.isScanning(); });
        // Engine and window are declared after the model, so they are destroyed before it and the
        // model outlives the views bound to it.
        QQmlEngine engine;
        shell::prepareEngine(engine);
        QQuickWindow window;
        // Makes a fresh view for one state, enters the state with the view already showing, lets
        // it settle for 300 ms and counts for 10 seconds. The view is destroyed on return, so one
        // view at a time drives the beat. The model is shared, so each call starts from the state
        // the previous one left.
        const auto measure = [&](const char* state, bool reduceMotion, const std::function<void()>& enter) {
            // The override is read when the views are made.
            if (reduceMotion) ::setenv("VERADON_REDUCE_MOTION", "1", 1);
            else ::setenv("VERADON_REDUCE_MOTION", "0", 1);
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/ContentView.qml")));
            // Initial properties are set before the object is completed, so the view's bindings
            // find the model from the start.
            std::unique_ptr<QObject> content(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(&model)}}));
            if (!content) {
                std::cerr << component.errorString().toStdString() << "\n";
                std::exit(1);
            }
            auto* item = qobject_cast<QQuickItem*>(content.get());
            // This sets the visual parent only. The unique_ptr still owns the view and takes it
            // out of the window when it is deleted.
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(1280, 820));
            window.resize(1280, 820);
            window.show();
            enter();
            spinFor(std::chrono::milliseconds(300));
            counter.count = 0;
            spinFor(std::chrono::seconds(10));
            std::cout << "timer events in 10 s, " << std::left << std::setw(28) << state << counter.count << "\n";
        };
        measure("idle:", false, [] {});
        measure("scanning (control):", false, [&] {
            model.startScan();
            waitFor([&] { return model.isScanning(); });
        });
        measure("paused:", false, [&] {
            model.toggleScanPlayback();
            waitFor([&] { return model.isPaused(); });
        });
        // The scan is still paused from the measurement before, so a toggle resumes it and no new
        // start is needed.
        measure("scanning, reduced motion:", true, [&] {
            model.toggleScanPlayback();
            waitFor([&] { return !model.isPaused(); });
        });
        model.stopScan();
        waitFor([&] { return !model.isScanning(); });
    }

    {
        const QSize size(620, 360);
        // Premultiplied ARGB is a format the raster painter works in directly, which keeps pixel
        // conversion out of the figure.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        constexpr int frames = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            // The third argument grows by 0.75 a frame, so no two frames are painted with the same
            // value. Clearing the image and setting up the painter fall within the timed loop too.
            paintVideoRadar(painter, size, 818000000.0 + 0.75 * frame, 0.42);
        }
        const double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / frames;
        std::cout << "radar paint at 620x360 (software):  " << std::fixed << std::setprecision(1) << micros << " us per frame\n";
    }

    {
        const ScanProgress progress = midScanProgress();
        constexpr int rounds = 1'000'000;
        // Collects something from each result so that the calls cannot be optimised away; the
        // checksum printed below makes it visible output.
        std::size_t sink = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            sink += scan_progress_display::scanHeadline(progress).size();
            sink += scan_progress_display::scanDetail(progress).size();
            sink += scan_progress_display::scanPatienceNote(progress).value_or("").size();
            sink += static_cast<std::size_t>(scan_progress_display::overallFraction(progress) * 100);
            // The last argument changes every round, so the message is not evaluated for the same
            // moment each time.
            sink += scan_guide::currentMessage(progress, true, false, false, 818000000.0 + i).title.size();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A total of 2 s over the million rounds prints as 2000 ns per round.
        std::cout << "display texts x 1,000,000 (headline, detail, note, overall, guide message): " << std::fixed
                  << std::setprecision(2) << seconds << " s (" << std::setprecision(0) << seconds * 1e9 / rounds
                  << " ns per round; checksum " << sink % 1000 << ")\n";
        const auto dashboardStart = std::chrono::steady_clock::now();
        for (int i = 0; i < 10'000; ++i) sink += ScanDashboardContent::make(progress, 0, false).stages.size();
        // The precision is set again because the line above left the stream at 0 decimals.
        std::cout << "whole dashboard content x 10,000: " << std::setprecision(2)
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - dashboardStart).count() << " s\n";
    }
    // With an error code remove_all does not throw, so a folder that cannot be deleted leaves the
    // exit status at 0. The model went out of scope earlier and no longer uses the files.
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}
