#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veradon {

// What an archive import did. The store fills every counter but the result's; the caller sets
// `restoredResultAssets` after restoring the archive's result.
struct ScanArchiveImportSummary {
    // At most this many reasons are kept for entries that could not be read.
    static constexpr std::size_t kMaximumInvalidEntryReasons = 20;

    std::int64_t importedEntries = 0;
    std::int64_t skippedUnmappedEntries = 0;
    std::int64_t skippedMissingFiles = 0;
    std::int64_t skippedChangedFiles = 0;
    std::int64_t restoredResultAssets = 0;
    // Entries that did not decode (or could not be stored as read): skipped, the import went on.
    std::int64_t skippedInvalidEntries = 0;
    // Entries mapped to a file that an earlier entry of the archive already stood for.
    std::int64_t skippedDuplicateEntries = 0;
    // Entries whose file lies outside the folders chosen or relinked for the import.
    std::int64_t skippedOutsideFolders = 0;
    // Entries whose file's content was not confirmed: the archive gives no hash to check it by, or
    // the file's hash computed here differs from the archive's. The next scan reads those files.
    std::int64_t skippedUnconfirmedEntries = 0;
    std::int64_t skippedMismatchedContent = 0;
    // Files of the archived result left out because they lie outside the chosen folders, and
    // exact-duplicate claims of the result that the files' sizes and hashes here do not bear out.
    std::int64_t resultFilesOutsideFolders = 0;
    std::int64_t droppedExactClaims = 0;
    // Visual decisions of the result (same video, probable, different) left for a scan here to make.
    std::int64_t droppedVisualClaims = 0;
    // "entry <position>: <reason>" for the first invalid entries, in archive order.
    std::vector<std::string> invalidEntryReasons{};

    // One localized line: the imported count always, then each other counter above 0.
    std::string message() const;
    bool importedSomething() const { return importedEntries > 0 || restoredResultAssets > 0; }

    // Counts an entry that could not be read, keeping its reason while there is room.
    void recordInvalidEntry(std::int64_t position, const std::string& reason);

    bool operator==(const ScanArchiveImportSummary&) const = default;
};

} // namespace veradon
