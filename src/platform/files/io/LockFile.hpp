#pragma once

#include <filesystem>
#include <system_error>

namespace veradon {

// An open lock file taken with advisory whole-file `flock` locks. Locks belong to the open file, so
// two LockFiles of one process exclude each other just as two processes do. Every attempt is
// non-blocking. Move-only; closing releases any lock. Not thread-safe: one owner at a time.
class LockFile {
public:
    enum class Mode { shared, exclusive };

    // Opens (creating it with mode 0600 when missing) read-write and close-on-exec.
    // Throws std::system_error with errno's code (EIO when there is none).
    explicit LockFile(const std::filesystem::path& path);
    ~LockFile();
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // True when locked; false when another open file holds a conflicting lock (EWOULDBLOCK).
    // Any other failure throws std::system_error.
    bool tryLock(Mode mode);
    void unlock() noexcept;
    void close() noexcept;
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace veradon
