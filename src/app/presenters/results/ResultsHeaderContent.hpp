#pragma once

#include <cstdint>
#include <string>

#include "app/cleanup/CleanupResultsProjection.hpp"

namespace veradon {

// The texts of the results header and its menus.
namespace results_header {
// "2 groups · 5 videos · Up to 1.2 GB recoverable" for what the projection shows; the singular key
// "1 group · 2 videos · Up to 3 MB recoverable": each count with its own form.
std::string summary(const CleanupResultsProjection& projection);
// The widest summary the header keeps room for, so that it stays in place while a scan adds groups.
std::string widestSummary();
// "2 matches from the archive are not confirmed yet: Start Scan to check them." for a
// loaded archive's matches left out of its result (ScanViewModel::unconfirmedArchiveMatches); empty
// for none.
std::string unconfirmedArchiveMatches(std::int64_t count);
// "Show 2 protected folders" with the count (also 0).
std::string protectedFoldersItemTitle(std::int64_t count);
// "Warning: some videos are in %@ bundles." with the projection's software list.
std::string bundleWarning(const CleanupResultsProjection& projection);
} // namespace results_header

} // namespace veradon
