/*
 * Defines the scan phases together with the names they are stored under and an array for walking
 * through them in order.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The three phases of a scan, in order; stored by the case name.
enum class ScanPhase { indexLibrary, findDuplicates, verifyMatches };

template <>
struct EnumCodec<ScanPhase> {
    // The description labels this enum for the codec; the names below are the stored form, so
    // renaming one breaks the reading of values saved before.
    static constexpr std::string_view description = "scan phase";
    static constexpr json::EnumName<ScanPhase> names[] = {
        {ScanPhase::indexLibrary, "indexLibrary"},
        {ScanPhase::findDuplicates, "findDuplicates"},
        {ScanPhase::verifyMatches, "verifyMatches"},
    };
};

// The size is written out by hand, so a new phase has to be added here as well as in the enum and
// the name table.
inline constexpr std::array<ScanPhase, 3> kAllScanPhases = {ScanPhase::indexLibrary, ScanPhase::findDuplicates,
                                                            ScanPhase::verifyMatches};

} // namespace veradon
