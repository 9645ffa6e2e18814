#include "core/archive/ScanArchiveImportSummary.hpp"

#include <string_view>
#include <utility>

#include "core/base/Localization.hpp"

namespace veradon {

std::string ScanArchiveImportSummary::message() const {
    std::string text = L10n::format("%d cached videos imported.", {importedEntries});
    const std::pair<std::string_view, std::int64_t> optionalParts[] = {
        {"%d result videos restored.", restoredResultAssets},
        {"%d entries skipped because their scan root was not relinked.", skippedUnmappedEntries},
        {"%d entries skipped because the file was not found.", skippedMissingFiles},
        {"%d entries skipped because size or modified date changed.", skippedChangedFiles},
        {"%d entries skipped because they could not be read.", skippedInvalidEntries},
        {"%d entries skipped because an earlier entry stands for the same file.", skippedDuplicateEntries},
    };
    for (const auto& [format, count] : optionalParts) {
        if (count > 0) text += " " + L10n::format(format, {count});
    }
    return text;
}

void ScanArchiveImportSummary::recordInvalidEntry(std::int64_t position, const std::string& reason) {
    ++skippedInvalidEntries;
    if (invalidEntryReasons.size() < kMaximumInvalidEntryReasons) {
        invalidEntryReasons.push_back("entry " + std::to_string(position) + ": " + reason);
    }
}

} // namespace veradon
