/*
 * Wraps a vector as a repeatable source; it holds only a reference, so the vector must outlive it.
 */
#include "core/archive/ScanArchiveEntrySource.hpp"

namespace veradon {

ScanArchiveEntrySource entriesOf(const std::vector<ScanArchiveEntry>& entries) {
    return [&entries](const ScanArchiveEntrySink& sink) {
        for (const auto& entry : entries) sink.entry(ScanArchiveEntry(entry));
    };
}

} // namespace veradon
