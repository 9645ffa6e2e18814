/*
 * Converts the monitor consent to its stored text and back through one table, so both directions
 * agree; text outside the table gives no consent value.
 */
#include "core/settings/IncomingMonitorConsent.hpp"

#include "platform/base/Json.hpp"

namespace veradon {
namespace {

constexpr json::EnumName<IncomingMonitorConsent> kNames[] = {
    {IncomingMonitorConsent::unknown, "unknown"},
    {IncomingMonitorConsent::granted, "granted"},
};

} // namespace

std::string_view rawValue(IncomingMonitorConsent consent) { return json::enumName(consent, kNames); }

std::optional<IncomingMonitorConsent> parseIncomingMonitorConsent(std::string_view text) {
    return json::enumFromName(text, kNames);
}

} // namespace veradon
