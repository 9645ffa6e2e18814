#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The state of one row of the agent's queue of arrived files; stored by its case name. The first
// four are the pending states.
enum class IncomingProcessingState {
    waiting,
    volumeUnavailable,
    metadataOnlyDone,
    pendingFullVerification,
    verifiedDuplicate,
    verifiedUnique,
    failed,
};

inline constexpr json::EnumName<IncomingProcessingState> kIncomingProcessingStateNames[] = {
    {IncomingProcessingState::waiting, "waiting"},
    {IncomingProcessingState::volumeUnavailable, "volumeUnavailable"},
    {IncomingProcessingState::metadataOnlyDone, "metadataOnlyDone"},
    {IncomingProcessingState::pendingFullVerification, "pendingFullVerification"},
    {IncomingProcessingState::verifiedDuplicate, "verifiedDuplicate"},
    {IncomingProcessingState::verifiedUnique, "verifiedUnique"},
    {IncomingProcessingState::failed, "failed"},
};

inline constexpr std::array<IncomingProcessingState, 7> kAllIncomingProcessingStates = {
    IncomingProcessingState::waiting,           IncomingProcessingState::volumeUnavailable,
    IncomingProcessingState::metadataOnlyDone,  IncomingProcessingState::pendingFullVerification,
    IncomingProcessingState::verifiedDuplicate, IncomingProcessingState::verifiedUnique,
    IncomingProcessingState::failed,
};

std::string_view rawValue(IncomingProcessingState state);
std::optional<IncomingProcessingState> parseIncomingProcessingState(std::string_view text);

void to_json(Json& out, IncomingProcessingState state);
void from_json(const Json& in, IncomingProcessingState& state); // unknown text throws json::JsonError

} // namespace veradon
