#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tags/UserTagsAttribute.hpp"

namespace veradon::tags {

// The raw bytes of a tags attribute of one file (kUserTagsAttribute unless another is named, such
// as kXdgTagsAttribute), for code that must put a file's tags back exactly as they were. Symbolic
// links are followed. Thread-safe.

// The stored bytes; nullopt when the file has no such attribute or its file system keeps no user
// attributes (ENODATA, ENOTSUP). An empty attribute gives an empty text. Throws std::system_error
// with the errno for every other failure (the file is missing, unreadable, ...).
std::optional<std::string> readUserTagsAttribute(const std::filesystem::path& path,
                                                 const char* attribute = kUserTagsAttribute);

// Replaces the attribute with `bytes` (creating it when absent). Throws std::system_error with the
// errno, ENOTSUP included: a write that cannot happen is a failure.
void writeUserTagsAttribute(const std::filesystem::path& path, std::string_view bytes,
                            const char* attribute = kUserTagsAttribute);

// Removes the attribute; a file without it (or on a file system without user attributes) is left
// as it is. Throws std::system_error with the errno for every other failure.
void removeUserTagsAttribute(const std::filesystem::path& path, const char* attribute = kUserTagsAttribute);

} // namespace veradon::tags
