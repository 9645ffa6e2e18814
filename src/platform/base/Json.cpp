/*
 * Reads and writes JSON values with strict types, reporting failures as JsonError. The lookup
 * functions find a key, the `as` functions check and convert a value, and the `require` functions
 * join the two and add the key to the message. The `optional` functions first ask whether the key
 * has a value and then hand over to their `require` counterpart. Bytes travel as base64 text and
 * dates as seconds since 2001.
 */
#include "platform/base/Json.hpp"

#include <cmath>
#include <limits>

#include "platform/crypto/Base64.hpp"

namespace veradon::json {
namespace {

std::string keyText(std::string_view key) { return "\"" + std::string(key) + "\""; }

// A key holding null counts as missing. The pointer leads into `object` and is good only while
// that stays alive and unchanged.
const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) throw JsonError("expected an object when reading " + keyText(key));
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Walks nested lists and objects too, because the library would write NaN or infinity as null
// without an error, and the value would be lost.
void checkFinite(const Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        throw JsonError("a non-finite number cannot be encoded");
    }
    if (value.is_structured()) {
        for (const auto& child : value) checkFinite(child);
    }
}

} // namespace

Json parse(std::string_view text) {
    // Library exceptions are translated here, so callers need to catch only JsonError.
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw JsonError(std::string("malformed JSON: ") + e.what());
    }
}

std::string dump(const Json& value, int indent) {
    checkFinite(value);
    // The library throws for text that is not valid UTF-8, for instance.
    try {
        return value.dump(indent);
    } catch (const Json::exception& e) {
        throw JsonError(std::string("JSON could not be written: ") + e.what());
    }
}

Json number(double value) {
    if (!std::isfinite(value)) throw JsonError("a non-finite number cannot be encoded");
    return Json(value);
}

Json data(std::span<const std::uint8_t> bytes) { return Json(base64::encode(bytes)); }

// Goes through number(), so a date that is not finite is refused here, before any writing.
Json date(Date value) { return number(value.secondsSince2001()); }

// Returns a reference into `object`; do not pass a temporary and keep the result.
const Json& require(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value) throw JsonError("missing key " + keyText(key));
    return *value;
}

std::int64_t asInt(const Json& value) {
    if (value.is_number_integer()) {
        // Unsigned values count as integers too. Without this test 9223372036854775808 would turn
        // into a negative number. A number written as 1.0 is a real and is refused further down.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            throw JsonError("integer out of range");
        }
        return value.get<std::int64_t>();
    }
    throw JsonError("expected an integer");
}

std::uint64_t asUInt64(const Json& value) {
    // The parser stores integers without a minus sign as unsigned, so the stored type decides: 5
    // in a text passes and -1 does not. An integer too large for 64 bits is parsed as a real and
    // ends at the last error.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) throw JsonError("expected a non-negative integer");
    throw JsonError("expected an integer");
}

// Integers are accepted as well: 3 reads as 3.0. Very large ones may be rounded.
double asDouble(const Json& value) {
    if (!value.is_number()) throw JsonError("expected a number");
    // Parsing refuses 1e400, but a value built in memory may hold infinity, which none can encode.
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw JsonError("number out of range");
    return number;
}

float asFloat(const Json& value) {
    // Checked after narrowing: 1e300 is a finite double but no float.
    const float number = static_cast<float>(asDouble(value));
    if (!std::isfinite(number)) throw JsonError("number out of the range of a 32-bit real");
    return number;
}

bool asBool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    throw JsonError("expected a Bool");
}

std::string asString(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    throw JsonError("expected a text");
}

// Forms the whole body of a reader: returns the expression, or throws its error again with the key
// added, so that "expected an integer" says where. It uses the parameter `key` of the function
// around it.
#define VERADON_WITH_KEY(expr)                                            \
    try {                                                                 \
        return expr;                                                      \
    } catch (const JsonError& e) {                                        \
        throw JsonError(std::string(e.what()) + " for key " + keyText(key)); \
    }

std::int64_t requireInt(const Json& object, std::string_view key) { VERADON_WITH_KEY(asInt(require(object, key))) }
std::uint64_t requireUInt64(const Json& object, std::string_view key) {
    VERADON_WITH_KEY(asUInt64(require(object, key)))
}
double requireDouble(const Json& object, std::string_view key) { VERADON_WITH_KEY(asDouble(require(object, key))) }
float requireFloat(const Json& object, std::string_view key) { VERADON_WITH_KEY(asFloat(require(object, key))) }
bool requireBool(const Json& object, std::string_view key) { VERADON_WITH_KEY(asBool(require(object, key))) }
std::string requireString(const Json& object, std::string_view key) {
    VERADON_WITH_KEY(asString(require(object, key)))
}

// A missing key or a value that is not text fails in requireString; only broken base64 is reported
// here.
std::vector<std::uint8_t> requireData(const Json& object, std::string_view key) {
    const std::string text = requireString(object, key);
    auto bytes = base64::decode(text);
    if (!bytes) throw JsonError("invalid base64 for key " + keyText(key));
    return std::move(*bytes);
}

// Needs no check of its own, since asDouble has already refused infinity and NaN.
Date requireDate(const Json& object, std::string_view key) { return Date(requireDouble(object, key)); }

const Json& requireArray(const Json& object, std::string_view key) {
    const Json& value = require(object, key);
    if (!value.is_array()) throw JsonError("expected a list for key " + keyText(key));
    return value;
}

// Still throws when `object` is not an object, so a wrong container is not mistaken for a missing
// key.
bool has(const Json& object, std::string_view key) { return find(object, key) != nullptr; }

// Only a missing key or null gives nullopt; a value of the wrong type throws. {"n": null} gives
// nothing, while {"n": "5"} is an error. The optional readers below follow the same rule.
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireInt(object, key);
}
std::optional<std::uint64_t> optionalUInt64(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireUInt64(object, key);
}
std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireDouble(object, key);
}
std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireBool(object, key);
}
std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireString(object, key);
}
// Empty text is a value, not an absence, so it goes on to the decoder.
std::optional<std::vector<std::uint8_t>> optionalData(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireData(object, key);
}
std::optional<Date> optionalDate(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return requireDate(object, key);
}

} // namespace veradon::json
