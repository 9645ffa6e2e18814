#pragma once

#include <string>
#include <string_view>

namespace veradon::text {

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Unicode canonical composition (NFC). Invalid UTF-8 is returned unchanged.
std::string nfc(std::string_view utf8);

// "Plain code-point order" of canonically normalized texts: compares the NFC forms byte-wise
// (byte order of UTF-8 equals code-point order). Returns <0, 0 or >0.
int compareNormalized(std::string_view a, std::string_view b);

// Removes Unicode white space and line breaks at both ends.
std::string trimmed(std::string_view utf8);

} // namespace veradon::text
