#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon::json {

// Scalar JSON values beyond the platform helpers.

// A required or optional key holding a signed 32-bit integer; a value outside that range throws
// JsonError instead of being cut down.
inline std::int32_t checkedInt32(std::int64_t value, std::string_view key) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw JsonError("value of key \"" + std::string(key) + "\" is out of the 32-bit range");
    }
    return static_cast<std::int32_t>(value);
}

inline std::int32_t requireInt32(const Json& object, std::string_view key) {
    return checkedInt32(requireInt(object, key), key);
}

inline std::optional<std::int32_t> optionalInt32(const Json& object, std::string_view key) {
    const auto value = optionalInt(object, key);
    if (!value) return std::nullopt;
    return checkedInt32(*value, key);
}

// A required key holding UUID text (either case); other text throws JsonError.
inline Uuid requireUuid(const Json& object, std::string_view key) {
    const std::string text = requireString(object, key);
    if (auto id = Uuid::parse(text)) return *id;
    throw JsonError("invalid UUID \"" + text + "\" for key \"" + std::string(key) + "\"");
}

} // namespace veradon::json
