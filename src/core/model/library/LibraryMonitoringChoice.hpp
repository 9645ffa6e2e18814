/*
 * Defines the monitoring choices, the text each is stored as, and an array for going through them.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The user's monitoring choice for a library folder; stored by its raw text.
enum class LibraryMonitoringChoice { automatic, included, excluded };

template <>
struct EnumCodec<LibraryMonitoringChoice> {
    static constexpr std::string_view description = "monitoring choice";
    // These texts are the stored form, so they have to stay as they are even when an enumerator is
    // renamed.
    static constexpr json::EnumName<LibraryMonitoringChoice> names[] = {
        {LibraryMonitoringChoice::automatic, "automatic"},
        {LibraryMonitoringChoice::included, "included"},
        {LibraryMonitoringChoice::excluded, "excluded"},
    };
};

// Kept by hand: a new enumerator needs an entry here, a larger size, and a name above.
inline constexpr std::array<LibraryMonitoringChoice, 3> kAllLibraryMonitoringChoices = {
    LibraryMonitoringChoice::automatic, LibraryMonitoringChoice::included, LibraryMonitoringChoice::excluded};

} // namespace veradon
