// The application's mirror of the monitor agent's state over many stored incoming duplicates. One
// event is made by the agent's own one-file check (a 6 s clip re-encoded, against a prepared library
// holding the original), and N copies of it (default 10,000) are stored under other file names. Then
// the application model (role applicationRuntime) mirrors them, while a timer on the main thread
// ticks every millisecond; the longest gap between two ticks is the longest the main thread was kept
// from its events. Prints:
//  - the stored size of the agent's event, beside the size the same event would have with its assets'
//    fingerprints and frame pictures, and the mean stored size over the N events;
//  - one refresh: the store read, decoding and grouping by folder on the worker, and from the request
//    to the mirror applied;
//  - 100 "changed" notifications (each delivered to the main thread as the model's observer delivers
//    it), one every 10 ms and all at once: the reads they caused, the longest main-thread stall, the
//    time until the last one was answered; the same with the review window's controller attached,
//    with each notification following a newly stored event (as the agent posts them), and with a
//    search text typed in the review window (its filtering of what a refresh brings);
//  - one keystroke in the review window's search field over all the events (filtered at once);
//  - reloadPreferences after a change of a setting the agent does not see and of one it does: its time
//    on the main thread, the reads it caused and the time until the mirror was applied, and the longest
//    stall over 100 such calls, one every 10 ms, without and with the review window's controller.
//
// Usage: incoming_refresh_bench [events]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "BenchPhases.hpp"
#include "BenchSandbox.hpp"
#include "SingleFolderSource.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "support/FfmpegClips.hpp"
#include "support/RecordingVideoContentExtractor.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
namespace fs = std::filesystem;

namespace {

double millisecondsOf(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

template <typename Predicate>
void runUntil(Predicate done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The event the agent's one-file check stores for a re-encoded copy of a prepared library clip, and
// the same event with its assets as the index holds them (with their frame data).
struct AgentEvent {
    IncomingDuplicateEvent stored;
    std::size_t storedBytes = 0;
    std::size_t withFrameDataBytes = 0;
};

std::optional<AgentEvent> agentEvent(const fs::path& folder) {
    const fs::path library = folder / "Library";
    fs::create_directories(library);
    fs::create_directories(folder / "Incoming");
    const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    if (!test::makeClip(library / "original.mp4", "testsrc2=size=320x240:rate=25:duration=6", h264) ||
        !test::runFfmpeg({"-i", (library / "original.mp4").string(), "-c:v", "libx264", "-crf", "32",
                          (folder / "Incoming" / "re-encoded.mp4").string()})) {
        return std::nullopt;
    }
    auto store = std::make_shared<FingerprintStore>(folder / "agent.sqlite");
    LibraryRoot root;
    root.id = "library";
    root.bookmarkData = makeBookmarkData(library);
    root.displayName = "Library";
    root.path = library.string();
    root.monitorEnabled = true;
    root.comparisonEnabled = true;
    store->upsertLibraryRoot(root);
    auto scanner = std::make_shared<VideoScanner>(store, std::make_shared<test::RecordingVideoContentExtractor>());
    for (auto asset : scanner->loadMetadata({FileURL((library / "original.mp4").string())}, true)) {
        scanner->quickExactSignature(asset);
        asset = scanner->ensureExactHash(asset, true);
        asset = IndexPreparation::prepareVisualFingerprintsForIndex(*scanner, asset, 6);
        store->saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(asset.url), asset.url);
    }
    const IncrementalScanPipeline pipeline(scanner, store);
    const auto result =
        pipeline.checkIncomingFile(FileURL((folder / "Incoming" / "re-encoded.mp4").string()), true, std::nullopt, true);
    const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
    if (!duplicate) return std::nullopt;

    AgentEvent made{duplicate->event};
    made.storedBytes = json::dump(Json(made.stored)).size();
    IncomingDuplicateEvent heavy = made.stored;
    for (VideoAsset* asset : {&heavy.newAsset, &heavy.matchedAssets.front()}) {
        if (const auto indexed = store->cachedAsset(asset->url)) {
            asset->fastFingerprint = indexed->fastFingerprint;
            asset->verificationFingerprint = indexed->verificationFingerprint;
        }
    }
    made.withFrameDataBytes = json::dump(Json(heavy)).size();
    return made;
}

// The agent's event again for another arrival: the new file's name, identity and the references to it.
IncomingDuplicateEvent copyOf(const IncomingDuplicateEvent& event, int index) {
    IncomingDuplicateEvent copy = event;
    const std::string oldID = event.newAsset.id;
    const std::string path = "/home/someone/Videos/Incoming/" + std::to_string(index % 100) + "/arrival " +
                             std::to_string(index) + ".mp4";
    copy.newAsset.url = FileURL(path);
    copy.newAsset.id = VideoAsset::identifier(path, event.newAsset.metadata.fileSize, event.newAsset.metadata.contentModificationDate);
    for (auto& decision : copy.decisions) {
        if (decision.leftAssetID == oldID) decision.leftAssetID = copy.newAsset.id;
        if (decision.rightAssetID == oldID) decision.rightAssetID = copy.newAsset.id;
        decision.id = decision.leftAssetID + "::" + decision.rightAssetID;
    }
    if (copy.recommendedKeepAssetID == oldID) copy.recommendedKeepAssetID = copy.newAsset.id;
    if (copy.recommendedTrashAssetIDs.erase(oldID) > 0) copy.recommendedTrashAssetIDs.insert(copy.newAsset.id);
    copy.id = IncrementalScanPipeline::eventID(copy.newAsset, copy.matchedAssets);
    copy.createdAt = event.createdAt.addingSeconds(index);
    return copy;
}

// The longest gap between two ticks of a 1 ms timer on the main thread while measuring.
class StallMeter {
public:
    StallMeter() {
        clock_.start();
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (measuring_ && last_ > 0 && now - last_ > longest_) {
                longest_ = now - last_;
                longestEnd_ = now;
            }
            last_ = now;
        });
        ticker_.start();
        runUntil([this] { return last_ > 0; });
    }
    void start() {
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
        measuring_ = true;
    }
    double stopMilliseconds() {
        measuring_ = false;
        return static_cast<double>(longest_) / 1e6;
    }
    qint64 now() const { return clock_.nsecsElapsed(); }
    // The part of the longest stall spent inside the given spans (begin, end) of this clock.
    double longestInsideMilliseconds(const std::vector<std::pair<qint64, qint64>>& spans) const {
        const qint64 begin = longestEnd_ - longest_;
        qint64 inside = 0;
        for (const auto& [from, to] : spans) inside += std::max<qint64>(0, std::min(to, longestEnd_) - std::max(from, begin));
        return static_cast<double>(inside) / 1e6;
    }

private:
    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longestEnd_ = 0;
    bool measuring_ = false;
};

// The model's reads of the agent's state, counted and timed on the worker.
struct Reads {
    std::atomic<int> count{0};
    std::atomic<qint64> lastNanoseconds{0};
    ScanViewModelEnvironment::IncomingStateReader reader() {
        return [this](FingerprintStore& store) {
            QElapsedTimer timer;
            timer.start();
            auto state = IncomingStateSnapshot::read(store);
            lastNanoseconds = timer.nsecsElapsed();
            ++count;
            return state;
        };
    }
};

class NoLoginItems final : public LoginItemControlling {
public:
    void setMonitorEnabled(bool) override {}
    void resumeRegisteredMonitor() override {}
    std::string statusDescription() const override { return "Not registered"; }
};

// Until every refresh asked for has been applied.
void settle(const ScanViewModel& model) {
    runUntil([&] { return !model.isRefreshingIncomingState(); });
}

struct BurstFigures {
    int reads = 0;
    double longestStall = 0;
    double stallInDeliveries = 0; // of the longest stall, the time spent in the deliveries themselves
    double untilAnswered = 0;
};

// `count` calls of `deliver` on the main thread, queued from another thread `spacing` apart (as the
// notification center's thread hands a notification over), until all were answered. `before`, when
// given, runs on that thread before each hand-over (the agent storing the event it announces);
// `done`, when given, tells when the last answer has also reached the review window.
BurstFigures burst(ScanViewModel& model, Reads& reads, StallMeter& stalls, int count, std::chrono::milliseconds spacing,
                   const std::function<void()>& deliver, const std::function<void(int)>& before = {},
                   const std::function<bool()>& done = {}) {
    const int readsBefore = reads.count;
    std::atomic<int> delivered{0};
    std::vector<std::pair<qint64, qint64>> deliveries; // main thread only
    QElapsedTimer timer;
    stalls.start();
    timer.start();
    std::thread poster([&] {
        for (int i = 0; i < count; ++i) {
            if (before) before(i);
            QMetaObject::invokeMethod(&model, [&] {
                const qint64 begin = stalls.now();
                deliver();
                deliveries.emplace_back(begin, stalls.now());
                ++delivered;
            }, Qt::QueuedConnection);
            if (spacing.count() > 0) std::this_thread::sleep_for(spacing);
        }
    });
    runUntil([&] { return delivered == count; });
    poster.join();
    settle(model);
    if (done) runUntil(done);
    BurstFigures figures;
    figures.untilAnswered = millisecondsOf(timer);
    figures.longestStall = stalls.stopMilliseconds();
    figures.stallInDeliveries = stalls.longestInsideMilliseconds(deliveries);
    figures.reads = reads.count - readsBefore;
    return figures;
}

void printBurst(const char* what, const BurstFigures& figures) {
    std::printf("  %-52s %3d reads, longest main-thread stall %6.1f ms (%.1f ms of it in the deliveries), all "
                "answered after %7.1f ms\n",
                what, figures.reads, figures.longestStall, figures.stallInDeliveries, figures.untilAnswered);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::TempDir sandbox;
    useSandbox(sandbox.path());
    QCoreApplication application(argc, argv);

    const auto made = agentEvent(sandbox.path() / "agent");
    if (!made) {
        std::fprintf(stderr, "the agent's check found no duplicate (is ffmpeg installed?)\n");
        return 1;
    }
    std::printf("the agent's event for a re-encoded 6 s clip: %zu bytes stored (%zu bytes with its assets' frame data)\n",
                made->storedBytes, made->withFrameDataBytes);

    // The application's database with N copies of the event.
    const fs::path library = sandbox.path() / "library";
    fs::create_directories(library);
    const fs::path database = FingerprintStore::databasePath(sandbox.path() / "app");
    {
        FingerprintStore store(database);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) store.saveIncomingDuplicateEvent(copyOf(made->stored, i));
        std::printf("%d events stored in %.1f s\n", count, millisecondsOf(timer) / 1000);
        // Written back into the database, as a user's long-stored events are.
        SQLiteDatabase(database).execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    {
        SQLiteDatabase raw(database);
        auto statement = raw.prepare("SELECT COUNT(*), AVG(LENGTH(event_json)), MAX(LENGTH(event_json)) FROM incoming_duplicate_events;");
        statement.step();
        std::printf("stored size per event: mean %.0f bytes, largest %lld bytes, over %lld events\n",
                    statement.columnDouble(1), static_cast<long long>(statement.columnInt64(2)),
                    static_cast<long long>(statement.columnInt64(0)));
    }

    Reads reads;
    ScanViewModelEnvironment env;
    env.testMode = false;
    env.folders = std::make_shared<SingleFolderSource>(library.string(), "LIBRARY");
    env.loginItems = std::make_shared<NoLoginItems>();
    env.incomingStateReader = reads.reader();
    StallMeter stalls;
    {
        // The same measure with nothing running, for comparison on a busy machine.
        QElapsedTimer idle;
        idle.start();
        stalls.start();
        runUntil([&] { return idle.elapsed() >= 3000; });
        std::printf("main thread idle for 3 s: longest stall %.1f ms\n", stalls.stopMilliseconds());
    }

    QElapsedTimer construction;
    construction.start();
    stalls.start();
    ScanViewModel model(ScanViewModelRole::applicationRuntime, false, database, env);
    const double constructed = millisecondsOf(construction);
    settle(model);
    std::printf("model made in %.1f ms on the main thread; its first mirror of %zu events applied after %.1f ms "
                "(longest main-thread stall %.1f ms)\n",
                constructed, model.incomingDuplicateEvents().size(), millisecondsOf(construction),
                stalls.stopMilliseconds());

    {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        stalls.start();
        model.refreshIncomingState([&] { done = true; });
        runUntil([&] { return done; });
        std::printf("one refresh: read, decoded and grouped on the worker in %.1f ms; request to mirror applied %.1f ms; "
                    "longest main-thread stall %.1f ms\n",
                    static_cast<double>(reads.lastNanoseconds) / 1e6, millisecondsOf(timer), stalls.stopMilliseconds());
    }

    const auto notify = [&model] { model.refreshIncomingState(); };
    std::printf("100 \"changed\" notifications:\n");
    printBurst("one every 10 ms", burst(model, reads, stalls, 100, std::chrono::milliseconds(10), notify));
    printBurst("all at once", burst(model, reads, stalls, 100, std::chrono::milliseconds(0), notify));
    // The agent's own connection, storing the event each notification announces.
    FingerprintStore agent(database);
    int arrivals = count;
    const auto arrive = [&](int) { agent.saveIncomingDuplicateEvent(copyOf(made->stored, arrivals++)); };
    {
        IncomingReviewController review;
        review.setViewModel(&model);
        printBurst("one every 10 ms, review window open",
                   burst(model, reads, stalls, 100, std::chrono::milliseconds(10), notify));
        printBurst("all at once, review window open", burst(model, reads, stalls, 100, std::chrono::milliseconds(0), notify));
        printBurst("one every 10 ms after a new event, review window open",
                   burst(model, reads, stalls, 100, std::chrono::milliseconds(10), notify, arrive));
        std::printf("    the review window shows %zu folders\n", review.shownGroups().size());

        // A search text that keeps one folder of a hundred: typing filters at once, a refresh's
        // groups are filtered on the window's worker.
        QElapsedTimer typing;
        typing.start();
        stalls.start();
        review.setSearchText(QStringLiteral("/incoming/42"));
        std::printf("  one keystroke in the review window's search field over %zu events: %.1f ms on the main thread\n",
                    model.incomingDuplicateEvents().size(), millisecondsOf(typing));
        stalls.stopMilliseconds();
        printBurst("one every 10 ms after a new event, search text typed",
                   burst(model, reads, stalls, 100, std::chrono::milliseconds(10), notify, arrive,
                         [&] { return !review.isFiltering(); }));
        std::printf("    the review window shows %zu folders, %zu events in the first\n", review.shownGroups().size(),
                    review.shownGroups().empty() ? std::size_t{0} : review.shownGroups().front().events.size());
    }

    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    std::printf("reloadPreferences:\n");
    for (const bool reviewOpen : {false, true}) {
        std::unique_ptr<IncomingReviewController> review;
        if (reviewOpen) {
            review = std::make_unique<IncomingReviewController>();
            review->setViewModel(&model);
            std::printf("with the review window open:\n");
        }
        const struct {
            const char* what;
            std::string_view key;
        } settings[] = {{"whole-folder cleanup switched (the agent does not see it)", settingsKeys::allowWholeFolderCleanup},
                        {"monitor paused or resumed (the agent sees it)", settingsKeys::incomingMonitorPaused}};
        for (const auto& setting : settings) {
            bool value = defaults.boolean(setting.key);
            const int readsBefore = reads.count;
            defaults.set(setting.key, value = !value);
            QElapsedTimer timer;
            timer.start();
            stalls.start();
            model.reloadPreferences();
            const double onMain = millisecondsOf(timer);
            settle(model);
            std::printf("  %-60s %.1f ms on the main thread, %d reads, mirror applied after %.1f ms, longest stall %.1f ms\n",
                        setting.what, onMain, reads.count - readsBefore, millisecondsOf(timer), stalls.stopMilliseconds());
            double longestCall = 0;
            double longestWrite = 0;
            const auto toggle = [&, key = setting.key] {
                QElapsedTimer write;
                write.start();
                defaults.set(key, value = !value); // the settings window's write, before it asks for the reload
                longestWrite = std::max(longestWrite, millisecondsOf(write));
                QElapsedTimer call;
                call.start();
                model.reloadPreferences();
                longestCall = std::max(longestCall, millisecondsOf(call));
            };
            printBurst("  100 changes, one every 10 ms", burst(model, reads, stalls, 100, std::chrono::milliseconds(10), toggle));
            std::printf("    the longest of those reloadPreferences calls took %.1f ms on the main thread; the longest "
                        "settings write before one took %.1f ms\n",
                        longestCall, longestWrite);
        }
    }
    std::printf("peak resident memory %.0f MiB\n", bench::peakMiB());
    return 0;
}
