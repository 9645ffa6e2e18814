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

// The entries as a binary property list (an array of texts), the form the attribute holds.
std::string encodeStringArray(const std::vector<std::string>& entries);

// The name of an entry: the text before its line feed (the colour index follows it).
std::string_view entryName(std::string_view entry);

// Adds a tag without colour to the file's tags, keeping every other entry as it is stored (colours
// included). Returns true when the attribute was written; false when a tag of that name is present
// already or the file system keeps no user attributes (ENOTSUP). Throws std::system_error when the
// tags cannot be read (anything but "no attribute" or ENOTSUP), when the stored value is not an
// array of texts (it is never overwritten), and when the write fails.
bool addUserTag(const std::filesystem::path& path, std::string_view name);

} // namespace veradon::tags
