/*
 * Writes and reads record dates in the form the caller names, handing the numeric form to the
 * two-argument helpers and treating ISO 8601 text here.
 */
#include "core/base/JsonDateForm.hpp"

#include <string>

namespace veradon::json {

Json date(Date value, JsonDateForm form) {
    if (form == JsonDateForm::iso8601) return Json(value.iso8601());
    return date(value);
}

Date requireDate(const Json& object, std::string_view key, JsonDateForm form) {
    if (form == JsonDateForm::secondsSince2001) return requireDate(object, key);
    const std::string text = requireString(object, key);
    if (auto parsed = Date::fromIso8601(text)) return *parsed;
    throw JsonError("invalid ISO 8601 date \"" + text + "\" for key \"" + std::string(key) + "\"");
}

// Only an absent key gives none; a key holding an invalid ISO 8601 text still throws through
// requireDate.
std::optional<Date> optionalDate(const Json& object, std::string_view key, JsonDateForm form) {
    if (!has(object, key)) return std::nullopt;
    return requireDate(object, key, form);
}

} // namespace veradon::json
