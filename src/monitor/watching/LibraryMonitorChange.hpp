#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/library/LibraryRoot.hpp"
#include "platform/events/FileEvent.hpp"

namespace veradon {

// One event as a library stream passes it on.
using LibraryMonitorEvent = FileEvent;

// One root's share of one batch of events: which root, how much of it to look at again, which
// paths, and which event id becomes the root's cursor.
struct LibraryMonitorChange {
    // How much of the root a change asks to look at again, smallest first.
    enum class ReconciliationScope { changedPaths, recursivePaths, fullRoot };

    std::optional<LibraryRoot> root; // the owning root, with its normalized path
    std::vector<LibraryMonitorEvent> events; // in delivery order
    ReconciliationScope scope = ReconciliationScope::changedPaths;
    bool resetsEventCursor = false; // the batch reported wrapped ids: replace the cursor

    // True when an event reports that the watched folder itself changed.
    bool requiresStreamRestart() const;
    // The largest event id of the change; 0 without events.
    std::uint64_t eventID() const;
    // The paths to expand: the root alone for a whole-root change with a root; otherwise each
    // event's path (a folder event only when items were created, removed or renamed in it, the
    // parent for an untyped rename), first appearance first, without repeats and without paths
    // inside another listed path.
    std::vector<std::string> reconciliationPaths() const;

    // This change and a later one of the same root as one: the events of both in order, the wider
    // scope and the later root. After a later cursor reset, whose ids begin anew, the whole root
    // with the later events only.
    LibraryMonitorChange followedBy(const LibraryMonitorChange& later) const;

    bool operator==(const LibraryMonitorChange&) const = default;
};

} // namespace veradon
