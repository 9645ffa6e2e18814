#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/archive/ScanArchiveEntry.hpp"

namespace veradon {

// Receives a scan archive's entries one at a time, in archive order, so that no more than one
// needs to exist at once.
struct ScanArchiveEntrySink {
    // An entry that decoded.
    std::function<void(ScanArchiveEntry&& entry)> entry;
    // An entry that did not: its place in the list (counting from 1) and why. Without this handler
    // such an entry ends the reading with its json::JsonError.
    std::function<void(std::int64_t position, const std::string& reason)> invalidEntry;
};

// Hands every entry of an archive to a sink, in order, and returns when there are none left; throws
// what reading (or the sink) throws. A source may be run more than once.
using ScanArchiveEntrySource = std::function<void(const ScanArchiveEntrySink& sink)>;

// The source over entries held in memory (each handed over as a copy).
ScanArchiveEntrySource entriesOf(const std::vector<ScanArchiveEntry>& entries);

} // namespace veradon
