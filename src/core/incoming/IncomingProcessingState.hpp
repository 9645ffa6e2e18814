/*
 * Defines the states of a queued file, the codec table that ties each to its name, and an array
 * that lists them. A new state has to be entered in all three places.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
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

template <>
struct EnumCodec<IncomingProcessingState> {
    static constexpr std::string_view description = "processing state";
    // Each name is paired with its state explicitly, so reordering the enum does not change what
    // is stored, while changing a name here would no longer match rows already written.
    static constexpr json::EnumName<IncomingProcessingState> names[] = {
        {IncomingProcessingState::waiting, "waiting"},
        {IncomingProcessingState::volumeUnavailable, "volumeUnavailable"},
        {IncomingProcessingState::metadataOnlyDone, "metadataOnlyDone"},
        {IncomingProcessingState::pendingFullVerification, "pendingFullVerification"},
        {IncomingProcessingState::verifiedDuplicate, "verifiedDuplicate"},
        {IncomingProcessingState::verifiedUnique, "verifiedUnique"},
        {IncomingProcessingState::failed, "failed"},
    };
};

// The size is written by hand: an eighth entry fails to compile, but with one left out the last
// element is zero-filled and reads as `waiting`, which would then be listed twice.
inline constexpr std::array<IncomingProcessingState, 7> kAllIncomingProcessingStates = {
    IncomingProcessingState::waiting,           IncomingProcessingState::volumeUnavailable,
    IncomingProcessingState::metadataOnlyDone,  IncomingProcessingState::pendingFullVerification,
    IncomingProcessingState::verifiedDuplicate, IncomingProcessingState::verifiedUnique,
    IncomingProcessingState::failed,
};

} // namespace veradon
