#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace veradon {

// Replaces `target` with `contents` so that a crash or power loss leaves either the old or the new
// file, never a mix: the bytes go to a fresh temporary file beside the target (its name ends in
// ".tmp-<random>", so it never passes for the target's kind), which is fsync'ed, renamed over the
// target, and then the folder is fsync'ed so the rename itself is on disk. The new file gets `mode`
// (before the umask). Throws std::filesystem::filesystem_error; the temporary file is removed
// on failure.
void replaceFileDurably(const std::filesystem::path& target, std::string_view contents, mode_t mode = 0644);

} // namespace veradon
