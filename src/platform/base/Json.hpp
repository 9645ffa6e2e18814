#pragma once

// Strict JSON reading and writing over nlohmann::json.
//  - integers must be JSON integers (5.7 is refused, not truncated), Bools must be Bools;
//  - a required key must be present (a null counts as missing); an optional key may be missing or null;
//  - a non-finite number cannot be encoded (it throws instead of writing null), and a number that
//    is not finite once read into its type (1e400, or 1e300 for a 32-bit real) is refused;
//  - objects are written with sorted keys, so output is deterministic.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Date.hpp"

namespace veradon {

using Json = nlohmann::json;

namespace json {

// Thrown for every decoding or encoding failure of the strict helpers.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Json parse(std::string_view text);                 // throws JsonError on malformed text
std::string dump(const Json& value, int indent = -1); // throws JsonError on a non-finite number

// Encoding helpers.
Json number(double value);            // throws JsonError when not finite
Json data(std::span<const std::uint8_t> bytes); // base64 text
Json date(Date value);                // seconds since 2001 as a number

// Reading a required key of an object; throws JsonError when missing, null or of the wrong type.
const Json& require(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
std::uint64_t requireUInt64(const Json& object, std::string_view key);
double requireDouble(const Json& object, std::string_view key); // integer or real numbers, finite
float requireFloat(const Json& object, std::string_view key);   // finite as a 32-bit real
bool requireBool(const Json& object, std::string_view key);
std::string requireString(const Json& object, std::string_view key);
std::vector<std::uint8_t> requireData(const Json& object, std::string_view key); // strict base64
Date requireDate(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);

// Optional keys: missing or null give nullopt; a present value of the wrong type throws.
bool has(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key);
std::optional<std::uint64_t> optionalUInt64(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<std::vector<std::uint8_t>> optionalData(const Json& object, std::string_view key);
std::optional<Date> optionalDate(const Json& object, std::string_view key);

// Value conversions (for array elements and the like).
std::int64_t asInt(const Json& value);
std::uint64_t asUInt64(const Json& value);
double asDouble(const Json& value); // finite
float asFloat(const Json& value);   // finite after narrowing to 32 bits
bool asBool(const Json& value);
std::string asString(const Json& value);

// Enumerations stored by their case names: a table of {case, "name"} pairs.
template <typename E>
struct EnumName {
    E value;
    const char* name;
};

template <typename E, size_t N>
const char* enumName(E value, const EnumName<E> (&table)[N]) {
    for (const auto& entry : table) {
        if (entry.value == value) return entry.name;
    }
    throw JsonError("enumeration value without a name");
}

template <typename E, size_t N>
std::optional<E> enumFromName(std::string_view name, const EnumName<E> (&table)[N]) {
    for (const auto& entry : table) {
        if (name == entry.name) return entry.value;
    }
    return std::nullopt;
}

// Reads an enumeration; an unknown text throws JsonError.
template <typename E, size_t N>
E requireEnum(const Json& object, std::string_view key, const EnumName<E> (&table)[N]) {
    const std::string text = requireString(object, key);
    if (auto value = enumFromName(text, table)) return *value;
    throw JsonError("unknown value \"" + text + "\" for key \"" + std::string(key) + "\"");
}

} // namespace json
} // namespace veradon
