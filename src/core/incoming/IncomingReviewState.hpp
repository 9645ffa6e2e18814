#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// Where the user stands with an incoming-duplicate event; stored by its case name.
enum class IncomingReviewState { unread, reviewed, trashed, ignored };

inline constexpr json::EnumName<IncomingReviewState> kIncomingReviewStateNames[] = {
    {IncomingReviewState::unread, "unread"},
    {IncomingReviewState::reviewed, "reviewed"},
    {IncomingReviewState::trashed, "trashed"},
    {IncomingReviewState::ignored, "ignored"},
};

inline constexpr std::array<IncomingReviewState, 4> kAllIncomingReviewStates = {
    IncomingReviewState::unread, IncomingReviewState::reviewed, IncomingReviewState::trashed,
    IncomingReviewState::ignored};

std::string_view rawValue(IncomingReviewState state);
std::optional<IncomingReviewState> parseIncomingReviewState(std::string_view text);

void to_json(Json& out, IncomingReviewState state);
void from_json(const Json& in, IncomingReviewState& state); // unknown text throws json::JsonError

} // namespace veradon
