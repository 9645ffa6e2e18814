#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/library/LibraryRoot.hpp"
#include "monitor/watching/LibraryMonitorChange.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/events/FileEventHub.hpp"

namespace veradon {

// Watches library roots with one event stream and turns each batch the stream delivers into
// per-root changes, handed one by one to a handler on the executor (the agent's main loop). It never
// touches the database. One service per stream; `start` and `stop` run on the executor's thread,
// which is also the thread that drives the hub.
class LibraryMonitorService {
public:
    // Where a new stream begins: with events from now on, or after the smallest stored cursor.
    enum class EventReplayMode { sinceNow, replayStored };
    using ChangeHandler = std::function<void(const LibraryMonitorChange&)>;

    LibraryMonitorService(FileEventHub& hub, MainExecutor& executor);
    ~LibraryMonitorService();
    LibraryMonitorService(const LibraryMonitorService&) = delete;
    LibraryMonitorService& operator=(const LibraryMonitorService&) = delete;

    // Stops any earlier stream, then watches the monitor-enabled roots whose bookmarks resolve.
    // False, with nothing running, when no root is left or the stream cannot be opened.
    bool start(const std::vector<LibraryRoot>& roots, EventReplayMode replayMode, ChangeHandler handler);
    // Ends the stream and forgets roots and handler; changes already posted still arrive.
    void stop();

    // The changes of a batch: with any dropped or wrapped event, a whole-root change per root (in
    // root order, with every event); otherwise one change per owning root, sorted by root path,
    // scoped by the strongest flag among its events. Events that no root owns are dropped.
    static std::vector<LibraryMonitorChange> changes(const std::vector<LibraryMonitorEvent>& events,
                                                     const std::vector<LibraryRoot>& roots);

private:
    struct State;
    FileEventHub& hub_;
    MainExecutor& executor_;
    std::optional<FileEventHub::StreamID> stream_;
    std::shared_ptr<State> state_;
};

} // namespace veradon
