/*
 * Lower-cases UTF-8 text, with a byte loop when it is pure ASCII and through ICU otherwise.
 */
#include "platform/text/CaseMapping.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/text/Text.hpp"

namespace veradon::text {

std::string lowercased(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(utf8);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // fromUTF8 would put U+FFFD in place of malformed bytes, so such text is returned first.
    if (!isValidUtf8(utf8)) return std::string(utf8);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The root locale avoids language rules such as Turkish, where "I" becomes a dotless i.
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace veradon::text
