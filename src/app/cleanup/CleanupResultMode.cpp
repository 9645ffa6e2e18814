/*
 * Maps the results tabs to fixed texts and back. Parsing compares against the output of rawValue,
 * so both directions share one set of texts, and the title is the same text after localization.
 */
#include "app/cleanup/CleanupResultMode.hpp"

#include "core/base/Localization.hpp"

namespace veradon::cleanup_result_mode {

std::string_view rawValue(CleanupResultMode mode) {
    switch (mode) {
    case CleanupResultMode::files: return "Files";
    case CleanupResultMode::folders: return "Folders";
    case CleanupResultMode::bundles: return "Bundles";
    }
    // Reached only by a value outside the enumerators, which then reads as the files tab.
    return "Files";
}

std::optional<CleanupResultMode> fromRawValue(std::string_view text) {
    for (const CleanupResultMode mode : allCases) {
        if (rawValue(mode) == text) return mode;
    }
    return std::nullopt;
}

std::string title(CleanupResultMode mode) { return L10n::tr(rawValue(mode)); }

} // namespace veradon::cleanup_result_mode
