#pragma once

#include <string>
#include <string_view>

namespace veradon {

// Removes trailing "/" one at a time while the text has at least two characters: "/a/b///" gives
// "/a/b"; "/" and "" come back unchanged.
inline std::string withoutTrailingPathSlash(std::string_view text) {
    while (text.size() >= 2 && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

} // namespace veradon
