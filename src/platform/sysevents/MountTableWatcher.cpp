/*
 * Keeps the mount table open and remembers its text, so that changed can compare a fresh reading
 * with the last one. The constructor takes the first reading, which is the baseline for the first
 * call.
 */
#include "platform/sysevents/MountTableWatcher.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace veradon {

MountTableWatcher::MountTableWatcher(std::filesystem::path table) {
    fd_ = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + table.string());
    last_ = read();
}

MountTableWatcher::~MountTableWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

std::string MountTableWatcher::read() {
    std::string text;
    // The same descriptor serves all readings, so each must rewind to the start.
    if (::lseek(fd_, 0, SEEK_SET) < 0) return text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

bool MountTableWatcher::changed() {
    std::string now = read();
    if (now == last_) return false;
    // Stored so that the same change is not reported twice.
    last_ = std::move(now);
    return true;
}

} // namespace veradon
