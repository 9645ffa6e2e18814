/*
 * Turns the calls of a running scan into closures for one writer thread. Items gather in
 * `pending_` until a batch is full, a checkpoint goes through or the run is deactivated. `enqueue`
 * copies the run's id into each closure, so a queued write keeps its run even after another one
 * has become active. `activate` has to come first: without an active run, `record`, `checkpoint`
 * and `recordDiscovered` do nothing.
 */
#include "app/session/scan/ScanRunRecorder.hpp"

#include <future>

#include "core/store/DiskFullError.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

ScanRunRecorder::ScanRunRecorder(std::shared_ptr<FingerprintStore> store, SessionClock clock, DiskFull diskFull)
    : store_(std::move(store)),
      clock_(std::move(clock)),
      diskFull_(std::move(diskFull)),
      writer_(std::make_unique<ThreadExecutor>()) {
    pending_.reserve(kItemBatchSize);
}

ScanRunRecorder::~ScanRunRecorder() {
    // The writes still queued finish on a thread of their own: closing a window never waits for the
    // database.
    BackgroundActivity::start([writer = std::move(writer_)]() mutable {
        writer.reset();
    });
}

template <typename Write>
void ScanRunRecorder::enqueue(const Uuid& runID, Write write) {
    // The closure owns copies of all it uses and never touches `this`, which lets it run after the
    // recorder is gone.
    writer_->post([store = store_, diskFull = diskFull_, runID, write = std::move(write)]() mutable {
        try {
            write(*store, runID);
        } catch (...) {
            // Bookkeeping writes are best effort, but a full disk fails the scan's other writes too.
            if (diskFull && DiskFullError::matches(std::current_exception())) diskFull(runID);
        }
    });
}

void ScanRunRecorder::beginRun(const Uuid& id, const std::vector<FileURL>& roots) {
    waitForWrites();
    store_->beginScanRun(id, roots);
}

void ScanRunRecorder::activate(const Uuid& id, std::optional<ScanPhase> phase) {
    activeID_ = id;
    activePhase_ = phase;
    lastCheckpoint_.reset();
    // Items still buffered from an earlier run are dropped here, not written; `deactivate` has to
    // run before to keep them.
    pending_.clear();
}

void ScanRunRecorder::deactivate() {
    // `flush` needs the active id, so it comes before the reset.
    flush();
    activeID_.reset();
    activePhase_.reset();
}

void ScanRunRecorder::checkpoint(bool force, const ScanProgress& latest) {
    if (!activeID_) return;
    const auto now = clock_();
    if (!force && lastCheckpoint_ && now - *lastCheckpoint_ < kCheckpointInterval) return;
    // A forced checkpoint restarts the second too: after one at 10.0 s, an unforced call at 10.9 s
    // returns and one at 11.0 s writes.
    lastCheckpoint_ = now;
    flush();
    enqueue(*activeID_, [phase = latest.phase ? latest.phase : activePhase_, latest](FingerprintStore& store,
                                                                                    const Uuid& id) {
        store.updateScanRunProgress(id, phase, latest);
    });
}

void ScanRunRecorder::record(const FileURL& url, ScanItemStage stage) {
    if (!activeID_) return;
    pending_.push_back({url, stage});
    if (pending_.size() >= kItemBatchSize) flush();
}

void ScanRunRecorder::flush() {
    if (!activeID_ || pending_.empty()) return;
    std::vector<FingerprintStore::ScanItem> items;
    items.reserve(kItemBatchSize);
    // The swap hands the batch over and leaves `pending_` with fresh reserved room.
    items.swap(pending_);
    enqueue(*activeID_,
            [items = std::move(items)](FingerprintStore& store, const Uuid& id) { store.recordScanItems(id, items); });
}

void ScanRunRecorder::recordDiscovered(const std::vector<FileURL>& urls, const ScanProgress& progress) {
    if (!activeID_) return;
    enqueue(*activeID_, [urls, progress](FingerprintStore& store, const Uuid& id) {
        store.updateScanRunDiscoveredURLs(id, urls, progress);
    });
}

void ScanRunRecorder::markCompleted(const Uuid& id, const ScanProgress& progress) {
    // The closes name their run and do not flush, so items still buffered must be flushed before
    // to reach the database ahead of the close.
    enqueue(id, [progress](FingerprintStore& store, const Uuid& run) { store.markScanRunCompleted(run, progress); });
}

void ScanRunRecorder::markCancelled(const Uuid& id, const ScanProgress& progress) {
    enqueue(id, [progress](FingerprintStore& store, const Uuid& run) { store.markScanRunCancelled(run, progress); });
}

void ScanRunRecorder::markAbandoned(const Uuid& id) {
    enqueue(id, [](FingerprintStore& store, const Uuid& run) { store.markScanRunAbandoned(run); });
}

void ScanRunRecorder::waitForWrites() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    // The queue is serial, so once this marker runs the earlier writes have ended. Called on the
    // writer thread, the wait would block its own marker.
    writer_->post([done] { done->set_value(); });
    future.wait();
}

} // namespace veradon
