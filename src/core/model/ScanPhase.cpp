/*
 * Maps a scan phase to its stored text and back through one name table, where unknown text gives
 * nullopt from the parser but an exception from JSON.
 */
#include "core/model/ScanPhase.hpp"

#include "core/base/EnumJson.hpp"

namespace veradon {

std::string_view rawValue(ScanPhase phase) { return json::enumName(phase, kScanPhaseNames); }

std::optional<ScanPhase> parseScanPhase(std::string_view text) { return json::enumFromName(text, kScanPhaseNames); }

void to_json(Json& out, ScanPhase phase) { json::enumToJson(out, phase, kScanPhaseNames); }

void from_json(const Json& in, ScanPhase& phase) { phase = json::enumFromJson(in, kScanPhaseNames, "scan phase"); }

} // namespace veradon
