/*
 * Holds one descriptor and takes or drops a flock on it without waiting. The constructor opens the
 * file, and -1 marks an object that was closed or moved from, so close and unlock do nothing on
 * it.
 */
#include "platform/files/io/LockFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace veradon {
namespace {
[[noreturn]] void throwErrno(int code, const std::string& what) {
    throw std::system_error(code != 0 ? code : EIO, std::generic_category(), what);
}
} // namespace

LockFile::LockFile(const std::filesystem::path& path) {
    do {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throwErrno(errno, "open " + path.string());
}

LockFile::~LockFile() { close(); }

LockFile::LockFile(LockFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        // Releases this object's own file and lock before taking over the other's.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool LockFile::tryLock(Mode mode) {
    // Asking for the other mode converts a lock already held; flock drops the old one first, so a
    // false result can leave none.
    const int operation = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
        if (::flock(fd_, operation) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        throwErrno(errno, "flock");
    }
}

void LockFile::unlock() noexcept {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

void LockFile::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace veradon
