#pragma once

#include "platform/base/Json.hpp"

namespace veradon {

// One of the two compared folders: the one that received a new file, or the library's.
enum class FolderComparisonSide { incoming, existing };

inline constexpr json::EnumName<FolderComparisonSide> kFolderComparisonSideNames[] = {
    {FolderComparisonSide::incoming, "incoming"},
    {FolderComparisonSide::existing, "existing"},
};

} // namespace veradon
