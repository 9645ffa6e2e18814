#pragma once

#include <string>
#include <string_view>

namespace veradon::text {

// Unicode lower-case mapping, independent of the user's locale ("H264" -> "h264", "ÀB" -> "àb").
// Invalid UTF-8 is returned unchanged.
std::string lowercased(std::string_view utf8);

// ASCII lower case; other bytes unchanged.
inline std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace veradon::text
