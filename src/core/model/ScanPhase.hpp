#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The three phases of a scan, in order; stored by the case name.
enum class ScanPhase { indexLibrary, findDuplicates, verifyMatches };

inline constexpr json::EnumName<ScanPhase> kScanPhaseNames[] = {
    {ScanPhase::indexLibrary, "indexLibrary"},
    {ScanPhase::findDuplicates, "findDuplicates"},
    {ScanPhase::verifyMatches, "verifyMatches"},
};

inline constexpr std::array<ScanPhase, 3> kAllScanPhases = {ScanPhase::indexLibrary, ScanPhase::findDuplicates,
                                                            ScanPhase::verifyMatches};

std::string_view rawValue(ScanPhase phase);
// Exact, case-sensitive parsing of the raw text.
std::optional<ScanPhase> parseScanPhase(std::string_view text);

void to_json(Json& out, ScanPhase phase);
void from_json(const Json& in, ScanPhase& phase); // unknown text throws json::JsonError

} // namespace veradon
