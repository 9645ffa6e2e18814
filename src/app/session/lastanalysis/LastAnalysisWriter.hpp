#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/session/lastanalysis/PersistedAnalysisSnapshot.hpp"

namespace veradon {

// The one writer of the last-analysis file: saves run one at a time on a background thread, and
// every save or removal takes a new generation number. A save writes the whole document to a
// temporary file beside the target and renames it into place only while its generation is still
// the newest, checked under the writer's lock together with the rename; a removal takes its
// generation and deletes the file under the same lock. So a save that was overtaken (by a newer
// save or by a removal) never lands, and a reset is never undone by a save still writing.
//
// Saves coalesce: a save asked while another waits replaces it, and a save being written stops as
// soon as it sees it was overtaken. One writer serves the whole process (`shared`); every window
// saves through it.
//
// Threading: every member may be called from any thread; `save` and `generation` never wait for
// file work. `remove` and `removeIfUnchangedSince` delete the file on the calling thread and wait
// for the lock, which is held only for bookkeeping and for the one rename that puts a finished save
// in place, never while a document is encoded or written.
class LastAnalysisWriter : public std::enable_shared_from_this<LastAnalysisWriter> {
public:
    // Where the file is, asked anew for each save and removal; may throw (no folder).
    using Location = std::function<std::filesystem::path()>;
    // How a save ended: nothing when it was written or overtaken, else the failure's description.
    // Called on the writer's thread.
    using Finished = std::function<void(std::optional<std::string> failure)>;

    explicit LastAnalysisWriter(Location location);
    // The process's writer of `processFile()`.
    static std::shared_ptr<LastAnalysisWriter> shared();
    // Where the application keeps its last completed analysis: in its support folder.
    static std::filesystem::path processFile();

    // Queues the snapshot; returns its generation.
    std::uint64_t save(PersistedAnalysisSnapshot snapshot, Finished finished);
    // Overtakes every save asked before and deletes the file; a missing file or folder is no error.
    void remove();
    // Drops the save of that generation if it still waits, or stops it before its rename if it is
    // being written; the file keeps what it held. Saves of other generations are not touched.
    void cancel(std::uint64_t generation);
    // Deletes the file only when no save or removal was asked since `generation` was read (the
    // reader's deletion of a damaged file never deletes a newer save). True when it deleted.
    bool removeIfUnchangedSince(std::uint64_t generation);
    std::uint64_t generation() const;

    // Blocks until no save waits or runs (tests and benchmarks; never on the main thread).
    void waitUntilIdle();
    // Called on the writer's thread after a save's temporary file is complete and before it may be
    // renamed into place (tests use it to hold a save there). Set before the first save.
    std::function<void()> beforeCommit;

private:
    struct Job {
        std::uint64_t generation = 0;
        PersistedAnalysisSnapshot snapshot;
        Finished finished;
    };

    void run();
    void write(const Job& job);
    bool isCurrent(std::uint64_t generation) const;
    bool deleteFileLocked();

    Location location_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::uint64_t generation_ = 0;
    std::uint64_t cancelled_ = 0; // a save's generation that must not land
    std::optional<Job> pending_;
    bool running_ = false;
};

} // namespace veradon
