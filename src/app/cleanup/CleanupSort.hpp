#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace veradon {

// The order of the results screen.
enum class CleanupSort { folder, quality, bitrate, recoverableSpace, confidence, tags, bundle };

namespace cleanup_sort {
inline constexpr std::array<CleanupSort, 7> allCases = {CleanupSort::folder,     CleanupSort::quality,
                                                        CleanupSort::bitrate,    CleanupSort::recoverableSpace,
                                                        CleanupSort::confidence, CleanupSort::tags,
                                                        CleanupSort::bundle};
// "folder", "quality", ...; also the identity.
std::string_view rawValue(CleanupSort sort);
std::optional<CleanupSort> fromRawValue(std::string_view text);
// Localized menu title and help text.
std::string title(CleanupSort sort);
std::string help(CleanupSort sort);
// Name of the symbol image of the menu entry.
std::string_view systemImage(CleanupSort sort);
} // namespace cleanup_sort

} // namespace veradon
