/*
 * Wraps a vector as a source that hands the sink a copy of each entry in order; the vector is
 * captured by reference, so it must outlive the source.
 */
#include "core/models/ScanArchiveEntrySource.hpp"

namespace veradon {

ScanArchiveEntrySource entriesOf(const std::vector<ScanArchiveEntry>& entries) {
    return [&entries](const ScanArchiveEntrySink& sink) {
        for (const auto& entry : entries) sink.entry(ScanArchiveEntry(entry));
    };
}

} // namespace veradon
