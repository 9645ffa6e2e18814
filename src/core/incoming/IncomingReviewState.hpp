/*
 * Defines the review states, the table of their stored names and an array that lists them. The
 * three are kept in step by hand when a state is added.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// Where the user stands with an incoming-duplicate event; stored by its case name.
enum class IncomingReviewState { unread, reviewed, trashed, ignored };

template <>
struct EnumCodec<IncomingReviewState> {
    static constexpr std::string_view description = "review state";
    static constexpr json::EnumName<IncomingReviewState> names[] = {
        {IncomingReviewState::unread, "unread"},
        {IncomingReviewState::reviewed, "reviewed"},
        {IncomingReviewState::trashed, "trashed"},
        {IncomingReviewState::ignored, "ignored"},
    };
};

// With an entry left out, the last element would be zero-filled and read as a second `unread`, the
// state whose value is 0.
inline constexpr std::array<IncomingReviewState, 4> kAllIncomingReviewStates = {
    IncomingReviewState::unread, IncomingReviewState::reviewed, IncomingReviewState::trashed,
    IncomingReviewState::ignored};

} // namespace veradon
