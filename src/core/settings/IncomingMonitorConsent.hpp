#pragma once

#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"

namespace veradon {

// Whether the user agreed to the background monitor ("settings.incomingMonitorConsent.v1").
enum class IncomingMonitorConsent { unknown, granted };

template <>
struct EnumCodec<IncomingMonitorConsent> {
    static constexpr std::string_view description = "monitor consent";
    static constexpr json::EnumName<IncomingMonitorConsent> names[] = {
        {IncomingMonitorConsent::unknown, "unknown"},
        {IncomingMonitorConsent::granted, "granted"},
    };
};

} // namespace veradon
