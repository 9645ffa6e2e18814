#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace veradon {

// The tab of the results screen.
enum class CleanupResultMode { files, folders, bundles };

namespace cleanup_result_mode {
inline constexpr std::array<CleanupResultMode, 3> allCases = {CleanupResultMode::files, CleanupResultMode::folders,
                                                              CleanupResultMode::bundles};
// "Files", "Folders", "Bundles"; also the identity.
std::string_view rawValue(CleanupResultMode mode);
// Exact match of the raw text: "bundles" gives nothing.
std::optional<CleanupResultMode> fromRawValue(std::string_view text);
// The raw text, localized.
std::string title(CleanupResultMode mode);
} // namespace cleanup_result_mode

} // namespace veradon
