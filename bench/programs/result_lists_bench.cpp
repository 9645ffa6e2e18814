// The results lists at scale and the proof inspector's frames:
//  1. a file list over 20,000 duplicate groups creates cards only for what is in view: it counts the
//     group cards and copy rows that exist (and are visible) after the first frame and after
//     scrolling to the middle and to the end, and times the first layout;
//  2. the proof frames of a five-file group (generated clips), decoded at 240 pixels wide: cold
//     (decoded by the media back end) and warm (from the proof-thumbnail cache), and the conversion
//     of the 25 thumbnails into images for the view.
//
//   result_lists_bench [GROUPS]
//
// Runs offscreen with the software scene graph in a temporary container.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include "OffscreenSandbox.hpp"
#include "SingleFolderSource.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/media/ThumbnailProofService.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/store/ProofThumbnailStore.hpp"
#include "platform/image/Bitmap.hpp"
#include "shell/images/ProofFrameImageProvider.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace fs = std::filesystem;
using namespace veradon;

namespace {

using Clock = std::chrono::steady_clock;

// Drives the real results view and the proof service without a user and prints counts and times.
// The list part feeds a ready-made scan result through the view model and the cleanup controller
// into a QML view, then walks the item tree after each scroll or selection change. Results are
// prepared asynchronously, so the code keeps pumping the Qt event loop until the model and
// controller report that they are done. The proof part asks one service for the same frames twice,
// then converts the second answer into images. The offscreen set-up has to come before the
// application object is made.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Handles events for up to 20 ms at a time, then sleeps for 1 ms so that waiting does not keep a
// core busy. There is no time limit: the condition must become true through events or through work
// on another thread. Call it on the application's main thread.
void processUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

// Keeps handling events for a fixed 200 ms so that delegates can be created and released after a
// change. A caller that times across this has to subtract the 200 ms.
void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Census {
    int cards = 0;
    // Cards whose item and parents are all shown. An item that is merely scrolled out of view
    // still counts as visible.
    int visibleCards = 0;
    int rows = 0;
};

// Recognises delegates by the prefix of their object name and goes on into the children of every
// item, matched or not, so copy rows nested inside a card are found as well. Renaming those
// objects in the QML would turn the counts into zero.
void count(const QQuickItem* item, Census& counted) {
    const QString name = item->objectName();
    if (name.startsWith(QStringLiteral("groupCard_"))) {
        ++counted.cards;
        if (item->isVisible()) ++counted.visibleCards;
    } else if (name.startsWith(QStringLiteral("assetRow_"))) {
        ++counted.rows;
    }
    for (const QQuickItem* child : item->childItems()) count(child, counted);
}

// The delegates that exist below the list's content item (pooled ones included, shown or not).
Census census(QQuickItem* list) {
    Census counted;
    // Needs a Flickable-type item, whose contentItem holds the delegates; the result of the cast
    // is used without a null test.
    count(qvariant_cast<QQuickItem*>(list->property("contentItem")), counted);
    return counted;
}

void printCensus(const char* when, const Census& counted) {
    std::printf("  %-26s %4d group cards (%d visible), %4d copy rows\n", when, counted.cards, counted.visibleCards,
                counted.rows);
}

void listAtScale(std::size_t groupCount, const fs::path& sandbox) {
    const fs::path library = sandbox / "library";
    ScanResult result;
    for (std::size_t g = 0; g < groupCount; ++g) {
        // Every group is one pair joined by one exact decision: group 7 has the assets g7a (1000
        // bytes) and g7b (10 bytes). No decision links two pairs, so 20,000 pairs give 40,000
        // assets.
        const std::string keep = "g" + std::to_string(g) + "a";
        const std::string copy = "g" + std::to_string(g) + "b";
        result.assets.push_back(test::AssetBuilder(keep, (library / "keep" / ("clip " + std::to_string(g) + ".mp4")).string()).size(1000));
        result.assets.push_back(test::AssetBuilder(copy, (library / "copies" / ("clip " + std::to_string(g) + ".mp4")).string()).size(10));
        result.decisions.push_back(test::decision(keep, copy, MatchKind::exact));
    }
    result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(result.assets, result.decisions);

    ScanViewModelEnvironment env;
    env.testMode = true;
    env.folders = std::make_shared<SingleFolderSource>(library.string());
    // Stands in for the scan and returns the prepared result, so the listed paths need not exist.
    // It captures `result` by reference, which is why that has to outlive the model.
    env.scanRunner = [&](const ScanSession&, const ScanPipeline::EventHandler&, const ScanPipeline::PauseGateWait&) {
        return result;
    };
    ScanViewModel model(ScanViewModelRole::windowSession, false, sandbox / "db" / "fingerprints.sqlite", env);
    model.startScan();
    // A completed scan is not enough, as the result views are prepared after it; both conditions
    // must hold before the groups are handed on.
    processUntil([&] { return model.hasCompletedScan() && !model.isPreparingResultViews(); });
    // Declared after the model, so it is destroyed first and its pointer to the model does not
    // dangle.
    ResultsCleanupController controller;
    controller.setModel(&model);
    processUntil([&] { return !controller.isPreparingProjection(); });
    std::printf("file list over %zu groups (%zu copies), window 1200 x 800\n", model.groups()->size(), result.assets.size());

    QQmlEngine engine;
    shell::prepareEngine(engine);
    QQuickWindow window;
    window.resize(1200, 800);
    // The clock covers loading the QML, creating the view and drawing it. The model and the
    // projection are already complete by now.
    const auto start = Clock::now();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/FileResultsView.qml")));
    // Passing the controller as an initial property sets it before the bindings are first
    // evaluated, so the view does not start without one.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"controller", QVariant::fromValue(&controller)}}));
    if (!root) {
        std::printf("cannot make the list: %s\n", component.errorString().toStdString().c_str());
        return;
    }
    auto* view = qobject_cast<QQuickItem*>(root.get());
    // Sets the visual parent, which the view needs in order to be drawn in the window. Ownership
    // stays with `root`, which is destroyed before the window.
    view->setParentItem(window.contentItem());
    view->setSize(QSize(1200, 800));
    window.show();
    // Renders the scene and returns when the image is ready, so the time taken next includes a
    // finished frame.
    QImage frame = window.grabWindow(); // the first frame
    const double firstFrameMs = millisecondsSince(start);
    auto* list = view->findChild<QQuickItem*>(QStringLiteral("fileResults"));
    std::printf("  first frame after %.1f ms\n", firstFrameMs);
    printCensus("after the first frame:", census(list));

    // Read once and used for both scrolls. A height of 2,000,000 puts the middle at 1,000,000 and
    // the end at 1,999,200, one view height of 800 before the bottom.
    const qreal contentHeight = list->property("contentHeight").toReal();
    list->setProperty("contentY", contentHeight / 2);
    settle();
    frame = window.grabWindow();
    printCensus("scrolled to the middle:", census(list));
    list->setProperty("contentY", contentHeight - 800);
    settle();
    frame = window.grabWindow();
    printCensus("scrolled to the end:", census(list));

    // A selection change republishes every group's values but keeps the cards.
    const auto selectStart = Clock::now();
    model.setSelectedAssetIDs({"g" + std::to_string(groupCount - 1) + "b"});
    // The change passes through the model first and the controller's projection after it, so both
    // must be idle before the list is counted.
    processUntil([&] { return !model.isPreparingResultViews() && !controller.isPreparingProjection(); });
    settle();
    // Takes off the fixed 200 ms spent in settle, leaving the time for the refresh and the
    // projection plus any overrun of that wait.
    std::printf("  selection change shown after %.1f ms (including the refresh and the projection)\n",
                millisecondsSince(selectStart) - 200);
    printCensus("after the selection change:", census(list));
}

void proofFrames(const fs::path& sandbox) {
    if (test::ffmpegProgram().empty()) {
        std::printf("proof frames: skipped (ffmpeg is not installed)\n");
        return;
    }
    const fs::path clips = sandbox / "clips";
    fs::create_directories(clips);
    std::vector<VideoAsset> group;
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    for (int i = 0; i < 5; ++i) {
        const fs::path path = clips / ("copy" + std::to_string(i) + ".mp4");
        // Copies 0, 2 and 4 are 1280x720 and copies 1 and 3 are 640x360, so the group mixes two
        // resolutions of the same picture.
        const std::string size = i % 2 == 0 ? "1280x720" : "640x360";
        if (!test::makeClip(path, "testsrc2=size=" + size + ":rate=25:duration=6", h264)) {
            std::printf("proof frames: cannot make the clips\n");
            return;
        }
        VideoAsset asset = test::AssetBuilder("copy" + std::to_string(i), path.string()).size(static_cast<std::int64_t>(fs::file_size(path)));
        // Set by hand to match the six seconds generated above, because these assets are built
        // directly and no metadata is read from the files.
        asset.metadata.duration = 6;
        group.push_back(asset);
    }
    const ThumbnailProofService service(std::make_shared<const ProofThumbnailStore>(), VideoContentExtractorFactory::makeDefault());

    auto start = Clock::now();
    // The clips were made a moment ago, so their frames have to be decoded here. The second call
    // uses the same service and group, which lets the cache answer.
    const auto cold = service.proofFrames(group);
    const double coldMs = millisecondsSince(start);
    start = Clock::now();
    const auto warm = service.proofFrames(group);
    const double warmMs = millisecondsSince(start);

    int images = 0;
    int width = 0;
    start = Clock::now();
    for (const auto& frame : warm) {
        for (const auto& thumbnail : frame.thumbnails) {
            // A thumbnail may have no image; it is skipped, so the printed number can be lower
            // than 25.
            if (!thumbnail.image) continue;
            const QImage image = ProofFrameImageProvider::imageOf(*thumbnail.image);
            width = std::max(width, image.width());
            ++images;
        }
    }
    const double convertMs = millisecondsSince(start);
    std::printf("proof frames of a five-file group (5 positions x 5 copies, widest %d px):\n", width);
    std::printf("  decoded by the back end: %.1f ms (%zu frames)\n", coldMs, cold.size());
    std::printf("  from the thumbnail cache: %.1f ms\n", warmMs);
    std::printf("  %d thumbnails into images: %.2f ms\n", images, convertMs);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t groupCount = argc > 1 ? std::stoul(argv[1]) : 20'000;
    // Created before the application and so removed after it, when nothing uses the folder any
    // longer.
    test::TempDir sandbox;
    // Must run before QGuiApplication is constructed, because Qt chooses its platform plugin at
    // that point.
    prepareOffscreenSandbox(sandbox.path());
    QGuiApplication application(argc, argv);
    shell::prepareApplication(application);
    listAtScale(groupCount, sandbox.path());
    proofFrames(sandbox.path());
    return 0;
}
