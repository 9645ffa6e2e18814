#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/events/FileEvent.hpp"

namespace veradon {

// Change events under watched folder trees, on one inotify instance.
//
// A recorder per watched folder (a "root") holds inotify watches on every folder of its tree and on
// each folder above it, and keeps recording while no stream is open, so that closing and reopening
// a stream loses nothing. Every event gets the next id of a 64-bit counter and goes into a bounded
// journal; a stream opened from a stored id replays the journal after it, or, when the journal no
// longer reaches back that far (or the root was not recorded then), reports one "must scan
// subfolders, user dropped" event for the root. The history belongs to this hub: `historyID()` is
// random per hub, so an id stored by another process is never taken for a position in this one.
//
// inotify events become: created, removed, renamed (both sides; folder watches follow a move inside
// the tree, folders moved in are watched, folders moved out are dropped), modified (a file closed
// after writing), inode metadata changed; each with its item type. A watched root that is deleted or
// moved, or any folder above it, gives "root changed"; an unmounted file system "unmount"; a queue
// overflow "kernel dropped, must scan subfolders" for every root. Folders listed as excluded are
// never watched and their events are dropped. A folder that cannot be read is skipped.
//
// Streams deliver batches: the first event of a batch waits for the latency (0.5 s by default) so
// that a burst arrives together. The hub is driven by its owner's loop: poll `descriptor()` for
// input and call `readAvailable()`, and call `deliverDue()` at `nextDeliveryTime()`; handlers run
// inside `deliverDue()`. One thread at a time.
class FileEventHub {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(std::vector<FileEvent> events)>;
    using StreamID = std::uint64_t;

    struct Options {
        std::size_t journalCapacity = 100'000;
        std::chrono::milliseconds latency{500};
    };

    // Throws std::system_error when no inotify instance can be made.
    FileEventHub();
    explicit FileEventHub(Options options);
    ~FileEventHub();
    FileEventHub(const FileEventHub&) = delete;
    FileEventHub& operator=(const FileEventHub&) = delete;

    int descriptor() const { return fd_; }
    const std::string& historyID() const { return historyID_; }
    // The id of the last recorded event (0 before the first).
    std::uint64_t lastEventID() const { return counter_; }

    // Folders (absolute, normalized) that are never watched and whose events are dropped.
    void setExcludedFolders(std::vector<std::string> folders);

    // Opens a stream over normalized absolute folder paths, replaying what was recorded after
    // `sinceID` (nothing for kFileEventIdSinceNow). Nullopt, with a reason, when a root is no
    // readable folder or the watch limit is reached; nothing stays open then.
    std::optional<StreamID> openStream(const std::vector<std::string>& roots, std::uint64_t sinceID, Handler handler,
                                       std::string* failure = nullptr);
    // Drops the stream and its undelivered events; the recorders keep recording.
    void closeStream(StreamID stream);
    // Stops recording the roots not listed that no open stream watches (roots no longer monitored),
    // giving their watches back.
    void releaseRecordersExcept(const std::set<std::string>& roots);

    // Reads and records every event waiting on the descriptor.
    void readAvailable();
    // When the next batch is due; nullopt when nothing waits.
    std::optional<Clock::time_point> nextDeliveryTime() const;
    // Hands every batch due at `now` to its stream's handler.
    void deliverDue(Clock::time_point now);
    // Reads and delivers for up to `duration` (for programs without a loop of their own).
    void pump(std::chrono::milliseconds duration);

    // The number of inotify watches held.
    std::size_t watchCount() const { return roles_.size(); }

private:
    struct Recorder;
    struct Role;
    struct Stream;

    Recorder* recorder(const std::string& root, std::string* failure);
    void discard(Recorder* recorder);
    void watchTree(Recorder& recorder, const std::string& folder);
    void watchAncestors(Recorder& recorder);
    void addRole(int wd, Role role);
    void dropTreeRoles(Recorder& recorder, const std::string& folder);
    void dropRolesOf(Recorder& recorder);
    void dropWatchIfUnused(int wd);
    void repathTree(Recorder& recorder, const std::string& from, const std::string& to);
    bool isExcluded(const std::string& path) const;
    void handle(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name);
    void emit(Recorder& recorder, std::string path, std::uint32_t flags, bool withID = true);

    Options options_;
    int fd_ = -1;
    std::string historyID_;
    std::uint64_t counter_ = 0;
    std::uint64_t trimmedThrough_ = 0; // the largest id no longer in the journal
    std::vector<std::string> excluded_;
    std::map<std::string, std::unique_ptr<Recorder>> recorders_;
    std::unordered_map<int, std::vector<Role>> roles_;
    std::deque<std::pair<const Recorder*, FileEvent>> journal_;
    std::map<StreamID, std::unique_ptr<Stream>> streams_;
    StreamID nextStream_ = 1;
    // Folder moves seen from their source side: (cookie, recorder) -> old path.
    std::map<std::pair<std::uint32_t, Recorder*>, std::string> moves_;
};

} // namespace veradon
