/*
 * Turns file names, which are raw bytes, into UTF-8 text and back. One scan splits the bytes into
 * well-formed runs and ill-formed sequences: the display form replaces each such sequence, while
 * the escaped form writes its bytes, and "%" itself, as percent escapes. The JSON writer stores
 * the display form and adds the escaped one under a second key when the display form lost
 * something; the readers look at that second key first. Marked names are built by cutting the stem
 * at a character boundary to meet a byte limit.
 */
#include "platform/files/paths/PathText.hpp"

#include <unicode/utf8.h>

#include "platform/files/paths/FileURL.hpp"

namespace veradon::pathText {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Calls `valid(text)` for each well-formed run and `invalid(bytes)` for each ill-formed sequence
// (the maximal subpart UTF-8 decoders replace by one U+FFFD).
template <typename Valid, typename Invalid>
void scan(std::string_view bytes, Valid valid, Invalid invalid) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t runStart = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        // The macro moves i past the whole character, or past the whole ill-formed sequence with c
        // negative, so each round makes progress. The bytes "a", FF, "b" give valid("a"),
        // invalid(FF), valid("b").
        U8_NEXT(s, i, length, c);
        if (c >= 0) continue;
        if (start > runStart) valid(bytes.substr(runStart, start - runStart));
        invalid(bytes.substr(start, i - start));
        runStart = i;
    }
    if (length > runStart) valid(bytes.substr(runStart));
}

std::string escapedKey(std::string_view key) { return std::string(key) + "Escaped"; }

} // namespace

std::string displayed(std::string_view bytes) {
    std::string out;
    // Just a starting size: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    scan(bytes, [&](std::string_view run) { out += run; }, [&](std::string_view) { out += kReplacement; });
    return out;
}

std::string escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto escapeByte = [&](char c) {
        // A plain char may be negative, and its shifted value would then index outside the table.
        // Byte E9 gives digits 14 and 9, so "%E9".
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    scan(
        bytes,
        [&](std::string_view run) {
            for (const char c : run) {
                // Left bare, the "%" of a file really named "%41" would be decoded as an escape.
                if (c == '%') {
                    escapeByte(c);
                } else {
                    out += c;
                }
            }
        },
        [&](std::string_view sequence) {
            for (const char c : sequence) escapeByte(c);
        });
    return out;
}

std::optional<std::string> unescaped(std::string_view text) { return url::percentDecode(text); }

std::string_view leadingCharacters(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) return bytes;
    // The start of the character that holds the first byte past the limit.
    std::size_t start = limit;
    while (start > 0 && limit - start < 3 && U8_IS_TRAIL(static_cast<uint8_t>(bytes[start]))) --start;
    const auto lead = static_cast<uint8_t>(bytes[start]);
    // With limit 4, "abc" followed by E2 82 AC steps back from byte 4 to the lead at 3; that
    // character ends at 6, past the limit, so the cut falls at 3. When start equals the limit, a
    // character begins right there and nothing is split.
    const bool straddles =
        start < limit && U8_IS_LEAD(lead) && start + 1 + static_cast<std::size_t>(U8_COUNT_TRAIL_BYTES(lead)) > limit;
    return bytes.substr(0, straddles ? start : limit);
}

std::string markedName(std::string_view name, std::string_view mark, std::size_t limit) {
    constexpr std::size_t kLongestKeptExtension = 32;
    const auto dot = name.rfind('.');
    // A dot at the start or the end makes no extension: ".profile" and "name." are all stem.
    const bool hasExtension = dot != std::string_view::npos && dot != 0 && dot + 1 != name.size();
    std::string_view stem = hasExtension ? name.substr(0, dot) : name;
    std::string_view extension = hasExtension ? name.substr(dot) : std::string_view(); // with its "."
    if (stem.size() + mark.size() + extension.size() > limit && extension.size() > kLongestKeptExtension + 1) {
        stem = name;
        extension = {};
    }
    const std::size_t fixed = mark.size() + extension.size();
    // The comparison keeps the unsigned subtraction from wrapping. For "clip.mov", " (2)" and
    // limit 10, 8 bytes are fixed, so 2 remain for the stem: "cl (2).mov".
    std::string out(leadingCharacters(stem, limit > fixed ? limit - fixed : 0));
    out += mark;
    out += extension;
    return std::string(leadingCharacters(out, limit));
}

void putPath(Json& object, std::string_view key, std::string_view path) {
    std::string shown = displayed(path);
    const bool exact = shown == path; // only ill-formed bytes are replaced
    // The comparison with the original has to come before this move empties the text.
    object[std::string(key)] = std::move(shown);
    if (!exact) object[escapedKey(key)] = escaped(path);
}

std::optional<std::string> optionalPath(const Json& object, std::string_view key) {
    if (auto form = json::optionalString(object, escapedKey(key))) {
        // A broken escape throws instead of falling back to the display text, which could name a
        // different file.
        if (auto bytes = unescaped(*form)) return bytes;
        throw json::JsonError("malformed escaped path under \"" + escapedKey(key) + "\"");
    }
    return json::optionalString(object, key);
}

std::string requirePath(const Json& object, std::string_view key) {
    if (auto path = optionalPath(object, key)) return *path;
    return json::requireString(object, key); // throws with the usual message
}

} // namespace veradon::pathText
