/*
 * Turns a processing state into its name and back, as plain text and as JSON. Both forms go
 * through the same name table, so a name written by one can be read by the other.
 */
#include "core/incoming/IncomingProcessingState.hpp"

#include "core/base/EnumJson.hpp"

namespace veradon {

std::string_view rawValue(IncomingProcessingState state) {
    return json::enumName(state, kIncomingProcessingStateNames);
}

std::optional<IncomingProcessingState> parseIncomingProcessingState(std::string_view text) {
    return json::enumFromName(text, kIncomingProcessingStateNames);
}

void to_json(Json& out, IncomingProcessingState state) { json::enumToJson(out, state, kIncomingProcessingStateNames); }

void from_json(const Json& in, IncomingProcessingState& state) {
    state = json::enumFromJson(in, kIncomingProcessingStateNames, "processing state");
}

} // namespace veradon
