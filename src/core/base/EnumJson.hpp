#pragma once

#include <string>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon::json {

// JSON of an enumeration stored by its case name: the name as a text.
template <typename E, size_t N>
void enumToJson(Json& out, E value, const EnumName<E> (&table)[N]) {
    out = std::string(enumName(value, table));
}

// Reads a case name; a text outside the table, or a value that is no text, throws JsonError.
template <typename E, size_t N>
E enumFromJson(const Json& in, const EnumName<E> (&table)[N], std::string_view what) {
    const std::string text = asString(in);
    if (auto value = enumFromName(text, table)) return *value;
    throw JsonError("unknown " + std::string(what) + " \"" + text + "\"");
}

} // namespace veradon::json

namespace veradon {

// ASCII lower case; other bytes unchanged.
inline std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace veradon
