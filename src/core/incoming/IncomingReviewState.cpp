/*
 * Converts a review state to its name and back, as plain text and as JSON. Everything goes through
 * one name table, so the two forms keep to the same spelling.
 */
#include "core/incoming/IncomingReviewState.hpp"

#include "core/base/EnumJson.hpp"

namespace veradon {

std::string_view rawValue(IncomingReviewState state) { return json::enumName(state, kIncomingReviewStateNames); }

std::optional<IncomingReviewState> parseIncomingReviewState(std::string_view text) {
    return json::enumFromName(text, kIncomingReviewStateNames);
}

void to_json(Json& out, IncomingReviewState state) { json::enumToJson(out, state, kIncomingReviewStateNames); }

void from_json(const Json& in, IncomingReviewState& state) {
    state = json::enumFromJson(in, kIncomingReviewStateNames, "review state");
}

} // namespace veradon
