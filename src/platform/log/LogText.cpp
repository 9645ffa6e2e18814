/*
 * Walks the text one UTF-8 character at a time and copies it or writes its bytes as "%XX".
 * Escaping works on bytes, not code points, so ill-formed input can be restored exactly too.
 */
#include "platform/log/LogText.hpp"

#include <unicode/utf8.h>

namespace veradon::logText {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool mustShowEscaped(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string visible(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](std::string_view bytes) {
        for (const char ch : bytes) {
            // Unsigned, since a negative char would give a negative index into kHex. U+2028 comes
            // out as "%E2%80%A8".
            const auto b = static_cast<unsigned char>(ch);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    };
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        // Moves `i` past the character, so from here text[i] is the byte after it.
        U8_NEXT(s, i, length, c);
        const std::string_view character = text.substr(start, i - start);
        if (c < 0 || mustShowEscaped(c)) {
            escape(character); // an ill-formed sequence is c < 0
        } else if (c == '%' && i + 1 < length && isHexDigit(text[i]) && isHexDigit(text[i + 1])) {
            // "%41" becomes "%2541", while "100%" and "%zz" stay as they are.
            escape(character);
        } else {
            out += character;
        }
    }
    return out;
}

} // namespace veradon::logText
