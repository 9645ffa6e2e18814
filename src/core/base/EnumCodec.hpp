#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/Json.hpp"

namespace veradon {

// How an enumeration is written as text. Specialised once per enumeration, right after it:
//
//   template <>
//   struct EnumCodec<ScanPhase> {
//       static constexpr std::string_view description = "scan phase"; // names the type in errors
//       static constexpr json::EnumName<ScanPhase> names[] = {{ScanPhase::indexLibrary, "indexLibrary"}, ...};
//   };
//
// The functions below then give its raw text, exact parsing and JSON as that text; they are found
// by argument-dependent lookup, as nlohmann::json expects of to_json and from_json.
template <typename E>
struct EnumCodec;

template <typename E>
concept CodedEnum = std::is_enum_v<E> && requires(E value) {
    { EnumCodec<E>::description } -> std::convertible_to<std::string_view>;
    { json::enumName(value, EnumCodec<E>::names) } -> std::convertible_to<std::string_view>;
};

// The raw text of a case.
template <CodedEnum E>
std::string_view rawValue(E value) {
    return json::enumName(value, EnumCodec<E>::names);
}

// The case whose raw text equals `text` exactly (case-sensitive); none for any other text.
template <CodedEnum E>
std::optional<E> parse(std::string_view text) {
    return json::enumFromName(text, EnumCodec<E>::names);
}

template <CodedEnum E>
void to_json(Json& out, E value) {
    out = std::string(rawValue(value));
}

// A text that names no case, or a value that is no text, throws json::JsonError.
template <CodedEnum E>
void from_json(const Json& in, E& value) {
    const std::string text = json::asString(in);
    const auto parsed = parse<E>(text);
    if (!parsed) throw json::JsonError("unknown " + std::string(EnumCodec<E>::description) + " \"" + text + "\"");
    value = *parsed;
}

namespace json {

// Reads the case named under a required key; an unknown text throws JsonError naming the key.
template <CodedEnum E>
E requireEnum(const Json& object, std::string_view key) {
    return requireEnum(object, key, EnumCodec<E>::names);
}

} // namespace json

} // namespace veradon
