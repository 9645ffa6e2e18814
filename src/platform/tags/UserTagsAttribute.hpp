#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veradon::tags {

// The extended attribute holding a file's tags: a property list (binary, as the other desktop
// writes it, or XML) whose root is an array of texts, each a tag name optionally followed by a line
// feed and the colour's label index.
inline constexpr const char* kUserTagsAttribute = "user.com.apple.metadata:_kMDItemUserTags";

// Decodes a property list whose root is an array of texts; nullopt for anything else (another
// root type, an entry that is not a text, bytes that are no property list).
std::optional<std::vector<std::string>> decodeStringArray(std::string_view bytes);

// The raw entries of the attribute on `path` (symbolic links are followed). Empty when the file has
// no such attribute, the file system keeps no user attributes, the file cannot be read or the
// content is not an array of texts. Never throws for those; thread-safe.
std::vector<std::string> readUserTagEntries(const std::filesystem::path& path);

} // namespace veradon::tags
