#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// How dates inside a record's JSON are written. Stored blobs (the cache, incoming events) use
// seconds since 2001 as a number; the scan archive and the last-analysis file use ISO 8601 text
// with whole seconds.
enum class JsonDateForm { secondsSince2001, iso8601 };

namespace json {
Json date(Date value, JsonDateForm form);
Date requireDate(const Json& object, std::string_view key, JsonDateForm form);
std::optional<Date> optionalDate(const Json& object, std::string_view key, JsonDateForm form);
} // namespace json

} // namespace veradon
