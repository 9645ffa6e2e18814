/*
 * Turns a monitoring choice into its stored text and back, for strings and JSON alike, through one
 * shared name table.
 */
#include "core/model/LibraryMonitoringChoice.hpp"

#include "core/base/EnumJson.hpp"

namespace veradon {

std::string_view rawValue(LibraryMonitoringChoice choice) {
    return json::enumName(choice, kLibraryMonitoringChoiceNames);
}

// Unknown text gives nullopt here, while from_json throws on it.
std::optional<LibraryMonitoringChoice> parseLibraryMonitoringChoice(std::string_view text) {
    return json::enumFromName(text, kLibraryMonitoringChoiceNames);
}

void to_json(Json& out, LibraryMonitoringChoice choice) { json::enumToJson(out, choice, kLibraryMonitoringChoiceNames); }

void from_json(const Json& in, LibraryMonitoringChoice& choice) {
    choice = json::enumFromJson(in, kLibraryMonitoringChoiceNames, "monitoring choice");
}

} // namespace veradon
