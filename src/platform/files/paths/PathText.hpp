#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon::pathText {

// File names are bytes; JSON and the screen want UTF-8. These keep a path exact where it is stored
// and readable where it is shown.

// The path as text to show: each sequence that is not well-formed UTF-8 becomes U+FFFD.
std::string displayed(std::string_view bytes);
// A UTF-8 form that gives the exact bytes back: each byte outside a well-formed UTF-8 sequence as
// "%XX" (upper-case hex) and "%" itself as "%25"; everything else unchanged.
std::string escaped(std::string_view bytes);
// The bytes of an escaped form; nullopt on a malformed escape.
std::optional<std::string> unescaped(std::string_view text);

// The longest file name most Linux file systems take, in bytes (NAME_MAX).
inline constexpr std::size_t kLongestName = 255;

// The longest start of `bytes` of at most `limit` bytes that ends on a whole UTF-8 character
// (bytes that are not UTF-8 are cut where the limit falls).
std::string_view leadingCharacters(std::string_view bytes, std::size_t limit);
// `name` with `mark` put before its extension (the text after its last "." as
// FileURL::pathExtension takes it): "clip.mov" with " (2)" gives "clip (2).mov". When that is longer
// than `limit` bytes, the part before the mark is cut (leadingCharacters) so that the whole fits; an
// extension of more than 32 bytes then counts as part of that part. A mark that leaves no room is cut
// too, from the end of the whole.
std::string markedName(std::string_view name, std::string_view mark, std::size_t limit = kLongestName);

// A path stored under `key` of a JSON object. A UTF-8 path is the plain string, as files written
// before always held; any other path is its displayed text under `key` and its escaped form under
// `key` + "Escaped", which readers prefer.
void putPath(Json& object, std::string_view key, std::string_view path);
// Throws json::JsonError when the key is missing or either value is malformed.
std::string requirePath(const Json& object, std::string_view key);
std::optional<std::string> optionalPath(const Json& object, std::string_view key);

} // namespace veradon::pathText
