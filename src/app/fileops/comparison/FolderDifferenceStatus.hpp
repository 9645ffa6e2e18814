#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// How one relative path compares between the incoming and the existing folder.
enum class FolderDifferenceStatus { equal, changed, onlyIncoming, onlyExisting };

inline constexpr json::EnumName<FolderDifferenceStatus> kFolderDifferenceStatusNames[] = {
    {FolderDifferenceStatus::equal, "equal"},
    {FolderDifferenceStatus::changed, "changed"},
    {FolderDifferenceStatus::onlyIncoming, "onlyIncoming"},
    {FolderDifferenceStatus::onlyExisting, "onlyExisting"},
};

inline constexpr std::array<FolderDifferenceStatus, 4> kAllFolderDifferenceStatuses = {
    FolderDifferenceStatus::equal, FolderDifferenceStatus::changed, FolderDifferenceStatus::onlyIncoming,
    FolderDifferenceStatus::onlyExisting};

// The localized title the views show for the status.
std::string title(FolderDifferenceStatus status);
// The symbol name the views map to an icon.
std::string_view systemImage(FolderDifferenceStatus status);

} // namespace veradon
