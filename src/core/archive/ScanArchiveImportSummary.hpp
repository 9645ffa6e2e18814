#pragma once

#include <cstdint>
#include <string>

namespace veradon {

// What an archive import did. The store fills the first four counters; the caller sets
// `restoredResultAssets` after restoring the archive's result.
struct ScanArchiveImportSummary {
    std::int64_t importedEntries = 0;
    std::int64_t skippedUnmappedEntries = 0;
    std::int64_t skippedMissingFiles = 0;
    std::int64_t skippedChangedFiles = 0;
    std::int64_t restoredResultAssets = 0;

    // One localized line: the imported count always, then each other counter above 0.
    std::string message() const;
    bool importedSomething() const { return importedEntries > 0 || restoredResultAssets > 0; }

    bool operator==(const ScanArchiveImportSummary&) const = default;
};

} // namespace veradon
