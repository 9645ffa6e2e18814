#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veradon::tags {

// The freedesktop tags attribute that Linux file managers and desktop search read: the tag names as
// UTF-8 text separated by commas, without colours. The convention defines no escape for a comma, so
// a name that holds one cannot be stored in this list (it stays in kUserTagsAttribute only).
inline constexpr const char* kXdgTagsAttribute = "user.xdg.tags";

// The names in stored order, each once; empty items (",,", a trailing comma) and trailing NUL bytes
// are dropped. Names are not trimmed.
std::vector<std::string> decodeXdgTags(std::string_view bytes);

// True when `name` can be stored in the list: not empty and without a comma.
bool fitsXdgTags(std::string_view name);

// The attribute's text for `names` in their order, each once; names that do not fit are left out.
std::string encodeXdgTags(const std::vector<std::string>& names);

// The names on `path` (symbolic links are followed). Empty when the file has no such attribute, its
// file system keeps no user attributes or it cannot be read. Never throws; thread-safe.
std::vector<std::string> readXdgTags(const std::filesystem::path& path);

// Appends `name` to the file's list, keeping the stored text as it is. Returns true when the
// attribute was written; false when the name is listed already, does not fit, or the file system
// keeps no user attributes (ENOTSUP). Throws std::system_error when the list cannot be read
// (anything but "no attribute") or written.
bool addXdgTag(const std::filesystem::path& path, std::string_view name);

} // namespace veradon::tags
