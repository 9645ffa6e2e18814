#pragma once

#include <filesystem>
#include <system_error>

// The folders a program keeps a user's lists in (which files they have, where, what was moved)
// are for that user alone: folders 0700, files 0600.
namespace veradon::privateFolder {

// Makes `folder` and each missing folder above it with mode 0700 (before the umask), as the XDG
// base-directory rules ask of the folders a program makes; folders that exist keep their modes.
// True when a folder was made. On failure `error` says why (an existing item that is no folder is
// std::errc::not_a_directory) and the result is false.
bool make(const std::filesystem::path& folder, std::error_code& error);
// The same, throwing std::filesystem::filesystem_error.
bool make(const std::filesystem::path& folder);

// A folder made by an earlier version may still be open to the group or to others (0755, files
// 0644). When `folder` is, the group's and others' permissions are taken from everything in it
// (files, folders, deepest first) and at last from the folder itself, so that a walk cut short is
// done again the next time; owner permissions, contents and names stay as they are, and links are
// neither followed nor changed. A folder closed to others is left alone without a walk. The first
// error met (an item this user does not own) is returned; the rest is still tightened.
std::error_code tighten(const std::filesystem::path& folder);

} // namespace veradon::privateFolder
