/*
 * Turns the counters of an archive import into one localized line and keeps a bounded list of
 * reasons for entries that could not be read. Both methods work on the same counters:
 * recordInvalidEntry raises one of them, and message reads them at the moment it is called, so it
 * belongs after the last count is set. The reasons themselves do not appear in the line.
 */
#include "core/archive/ScanArchiveImportSummary.hpp"


#include "core/base/Localization.hpp"

namespace veradon {

std::string ScanArchiveImportSummary::message() const {
    // This sentence is written even for 0 imports, which is why each later one can start with a
    // space.
    std::string text = L10n::plural("%d cached video imported.", "%d cached videos imported.", importedEntries);
    // Only the counts above 0 are told.
    const auto add = [&text](std::int64_t count, const std::string& sentence) {
        // The space goes before the sentence, so none trails at the end. With 3 imports and 1
        // missing file the English line is "3 cached videos imported. 1 entry skipped because the
        // file was not found."
        if (count > 0) text += " " + sentence;
    };
    // Arguments are evaluated before the call, so each sentence is formatted even when its count
    // is 0 and then dropped. The same counter has to go to both add and L10n::plural, or the test
    // and the text would disagree.
    add(restoredResultAssets,
        L10n::plural("%d result video restored.", "%d result videos restored.", restoredResultAssets));
    add(skippedUnmappedEntries, L10n::plural("%d entry skipped because its scan root was not relinked.",
                                             "%d entries skipped because their scan root was not relinked.",
                                             skippedUnmappedEntries));
    add(skippedMissingFiles, L10n::plural("%d entry skipped because the file was not found.",
                                          "%d entries skipped because the file was not found.", skippedMissingFiles));
    add(skippedChangedFiles, L10n::plural("%d entry skipped because size or modified date changed.",
                                          "%d entries skipped because size or modified date changed.",
                                          skippedChangedFiles));
    add(skippedInvalidEntries, L10n::plural("%d entry skipped because it could not be read.",
                                            "%d entries skipped because they could not be read.", skippedInvalidEntries));
    add(skippedDuplicateEntries, L10n::plural("%d entry skipped because an earlier entry stands for the same file.",
                                              "%d entries skipped because an earlier entry stands for the same file.",
                                              skippedDuplicateEntries));
    add(skippedOutsideFolders,
        L10n::plural("%d entry skipped because its file lies outside the chosen folders.",
                     "%d entries skipped because their files lie outside the chosen folders.", skippedOutsideFolders));
    add(skippedUnconfirmedEntries,
        L10n::plural("%d entry not cached because it has no content hash to check the file against; the next scan reads it.",
                     "%d entries not cached because they have no content hash to check the files against; the next scan reads them.",
                     skippedUnconfirmedEntries));
    add(skippedMismatchedContent,
        L10n::plural("%d entry skipped because the file's content does not match the archive.",
                     "%d entries skipped because the files' content does not match the archive.", skippedMismatchedContent));
    add(resultFilesOutsideFolders,
        L10n::plural("%d result video left out because it lies outside the chosen folders.",
                     "%d result videos left out because they lie outside the chosen folders.", resultFilesOutsideFolders));
    add(droppedExactClaims,
        L10n::plural("%d exact duplicate claim dropped because the files' sizes or content hashes differ here.",
                     "%d exact duplicate claims dropped because the files' sizes or content hashes differ here.",
                     droppedExactClaims));
    add(droppedVisualClaims,
        L10n::plural("%d visual match claim left out; only a scan on this computer decides it.",
                     "%d visual match claims left out; only a scan on this computer decides them.", droppedVisualClaims));
    return text;
}

void ScanArchiveImportSummary::recordInvalidEntry(std::int64_t position, const std::string& reason) {
    // Counted before the limit is tested, so the total stays exact: 25 failures give a counter of
    // 25 but only the first 20 reasons.
    ++skippedInvalidEntries;
    if (invalidEntryReasons.size() < kMaximumInvalidEntryReasons) {
        invalidEntryReasons.push_back("entry " + std::to_string(position) + ": " + reason);
    }
}

} // namespace veradon
