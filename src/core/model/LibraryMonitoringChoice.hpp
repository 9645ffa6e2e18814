#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The user's monitoring choice for a library folder; stored by its raw text.
enum class LibraryMonitoringChoice { automatic, included, excluded };

inline constexpr json::EnumName<LibraryMonitoringChoice> kLibraryMonitoringChoiceNames[] = {
    {LibraryMonitoringChoice::automatic, "automatic"},
    {LibraryMonitoringChoice::included, "included"},
    {LibraryMonitoringChoice::excluded, "excluded"},
};

inline constexpr std::array<LibraryMonitoringChoice, 3> kAllLibraryMonitoringChoices = {
    LibraryMonitoringChoice::automatic, LibraryMonitoringChoice::included, LibraryMonitoringChoice::excluded};

std::string_view rawValue(LibraryMonitoringChoice choice);
std::optional<LibraryMonitoringChoice> parseLibraryMonitoringChoice(std::string_view text);

void to_json(Json& out, LibraryMonitoringChoice choice);
void from_json(const Json& in, LibraryMonitoringChoice& choice); // unknown text throws json::JsonError

} // namespace veradon
