#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/session/scan/SessionClock.hpp"
#include "core/model/progress/ScanPhase.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class ThreadExecutor;

// The database record of the running scan: the run id and phase, the checkpoint of phase and
// counters (at most once a second unless forced), and the per-file stages, buffered and written in
// batches of 128 and at every checkpoint. The writes are best effort: a failure is ignored and a
// failed batch is lost, except that a write refused because the disk is full is reported to
// `diskFull` with its run's id (on the writer thread), so that the scan can end with that error.
//
// The writes go, in order, to a serial writer thread, so the main thread never waits for the
// database while a scan reports its files. `beginRun`'s own write is synchronous (its failure stops
// the scan start); it first waits for the writes still queued, so a reopened run can never be
// overwritten by a late close of its previous attempt.
//
// Threading: main thread only; the writer thread holds the store by `shared_ptr` and finishes the
// queued writes after the recorder is gone.
class ScanRunRecorder {
public:
    static constexpr std::size_t kItemBatchSize = 128;
    static constexpr std::chrono::seconds kCheckpointInterval{1};

    using DiskFull = std::function<void(const Uuid& runID)>;

    ScanRunRecorder(std::shared_ptr<FingerprintStore> store, SessionClock clock = steadySessionClock(),
                    DiskFull diskFull = {});
    ~ScanRunRecorder();
    ScanRunRecorder(const ScanRunRecorder&) = delete;
    ScanRunRecorder& operator=(const ScanRunRecorder&) = delete;

    // Writes the run record ("running"); throws the store's error. Does not make the run active.
    void beginRun(const Uuid& id, const std::vector<FileURL>& roots);
    // The run becomes active: its phase, the first checkpoint goes through, the buffer starts empty.
    void activate(const Uuid& id, std::optional<ScanPhase> phase);
    // Flushes the buffer, then forgets the active run.
    void deactivate();

    const std::optional<Uuid>& activeID() const { return activeID_; }
    const std::optional<ScanPhase>& activePhase() const { return activePhase_; }
    void setActivePhase(std::optional<ScanPhase> phase) { activePhase_ = phase; }

    // Writes the shown progress with its phase (the active phase when it has none).
    void checkpoint(bool force, const ScanProgress& latest);
    void record(const FileURL& url, ScanItemStage stage);
    void flush();
    void recordDiscovered(const std::vector<FileURL>& urls, const ScanProgress& progress);

    // Run closes, queued after every earlier write.
    void markCompleted(const Uuid& id, const ScanProgress& progress);
    void markCancelled(const Uuid& id, const ScanProgress& progress);
    void markAbandoned(const Uuid& id);

    // Blocks until every queued write has run (tests, and before a synchronous run write).
    void waitForWrites();
    std::size_t pendingItemCount() const { return pending_.size(); }

private:
    template <typename Write>
    void enqueue(const Uuid& runID, Write write);

    std::shared_ptr<FingerprintStore> store_;
    SessionClock clock_;
    DiskFull diskFull_;
    std::unique_ptr<ThreadExecutor> writer_;
    std::optional<Uuid> activeID_;
    std::optional<ScanPhase> activePhase_;
    std::optional<std::chrono::steady_clock::time_point> lastCheckpoint_;
    std::vector<FingerprintStore::ScanItem> pending_;
};

} // namespace veradon
