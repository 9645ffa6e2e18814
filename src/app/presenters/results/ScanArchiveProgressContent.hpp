#pragma once

#include <string>

namespace veradon {

// Which long archive operation a progress card covers: writing a scan archive, reading one, or
// restoring the last completed analysis at launch.
enum class ScanArchiveOperation { exportArchive, importArchive, restore };

// The texts of the scan-archive progress card, all looked up in the current language.
namespace scan_archive_progress {
// "Exporting analysis", "Loading analysis", "Restoring last analysis".
std::string title(ScanArchiveOperation operation);
// The progress bar's accessible name.
std::string accessibilityLabel(ScanArchiveOperation operation);
// The sentence of the step the fraction lies in: the first bound the progress is below decides, so
// a progress exactly on a bound already reads the next sentence.
std::string status(ScanArchiveOperation operation, double progress);
// Whether the card offers Cancel: an import stops at once and keeps the entries it stored, each one
// whole; an export and a restore run to their end.
bool offersCancel(ScanArchiveOperation operation);
// The fraction as a whole percent in the user's locale ("42%").
std::string percentText(double progress);
} // namespace scan_archive_progress

} // namespace veradon
