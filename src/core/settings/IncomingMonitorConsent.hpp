#pragma once

#include <optional>
#include <string_view>

namespace veradon {

// Whether the user agreed to the background monitor ("settings.incomingMonitorConsent.v1").
enum class IncomingMonitorConsent { unknown, granted };

std::string_view rawValue(IncomingMonitorConsent consent);
// "unknown" or "granted"; any other text gives none.
std::optional<IncomingMonitorConsent> parseIncomingMonitorConsent(std::string_view text);

} // namespace veradon
