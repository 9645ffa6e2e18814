#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/files/handles/FileDescriptor.hpp"

namespace veradon {

// A new version of `target` written under a temporary name beside it (the name ends in
// ".tmp-<random>", so it never passes for the target's kind) that takes the target's place only
// when `commit` is called: a reader sees the old file or the new one whole, never a mix. Text is
// buffered and written in large pieces, so a file of any size is written as it is produced. The
// temporary file is removed when the object goes away uncommitted, whatever happened.
//
// Every failure throws std::filesystem::filesystem_error. Not thread-safe.
class StagedFile {
public:
    // Creates the temporary file with `mode` (before the umask).
    explicit StagedFile(std::filesystem::path target, mode_t mode = 0644);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void append(std::string_view text);
    // Writes what is buffered, syncs the data to disk and closes the file.
    void finish();
    // Renames the finished file over the target (one rename, nothing else).
    void commit();
    // Syncs the target's folder, so that the rename itself is on disk. A file system that cannot
    // sync a folder (EINVAL) is left as it is.
    void syncFolder() const;

    const std::filesystem::path& target() const { return target_; }

private:
    void flush();

    std::filesystem::path target_;
    std::string temporary_;
    FileDescriptor file_;
    std::string buffer_;
    bool committed_ = false;
};

} // namespace veradon
