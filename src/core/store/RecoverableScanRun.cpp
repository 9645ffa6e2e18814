/*
 * Words the prompt that offers an interrupted scan, with counts only when a total is known.
 */
#include "core/store/RecoverableScanRun.hpp"

#include <algorithm>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

std::string RecoverableScanRun::resumeMessage() const {
    // The larger count wins: 0 discovered in the progress and 12 stored URLs give a total of 12.
    const std::int64_t total = std::max<std::int64_t>(progress.discoveredVideos, static_cast<std::int64_t>(discoveredURLs.size()));
    const std::string when = AppFormatters::dateTime(updatedAt);
    if (total != 0) {
        return L10n::plural("Veradon found an interrupted scan from %@ with %d of %d video checked. You can resume it "
                            "or start over.",
                            "Veradon found an interrupted scan from %@ with %d of %d videos checked. You can resume it "
                            "or start over.",
                            total, {when, progress.analyzedVideos, total});
    }
    // Reached when both counts are 0, where "of 0 videos" would tell the user nothing.
    return L10n::format("Veradon found an interrupted scan from %@. You can resume it or start over.", {when});
}

} // namespace veradon
