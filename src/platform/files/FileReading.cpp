/*
 * Reads files through one owned descriptor, either at a given offset or from the current position.
 * Both ways run through the same loop, which hides short reads and interruptions, so a count below
 * the buffer size means the end of the file. The path is kept beside the descriptor to name the
 * file in errors.
 */
#include "platform/files/FileReading.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/FileError.hpp"

namespace veradon {

ReadableFile::ReadableFile(const std::filesystem::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    // O_NOATIME is refused on files the caller does not own.
    if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw FileError::fromErrno(errno, path.string());
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

namespace {

// Repeats `readOnce(done)` until `size` bytes arrived or it reports the end of the file (0).
template <typename ReadOnce>
std::size_t readLoop(std::size_t size, const std::filesystem::path& path, ReadOnce readOnce) {
    // A 10-byte file read at offset 8 into 4 bytes gives 2, then 0, and the result is 2. An empty
    // buffer returns 0 without a system call. When an error is thrown, the count of bytes that had
    // already arrived is lost.
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = readOnce(total);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError::fromErrno(errno, path.string());
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

} // namespace

// pread leaves the file position alone, so calls here do not disturb a sequence of read() calls.
std::size_t ReadableFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    return readLoop(buffer.size(), path_, [&](std::size_t done) {
        return ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    });
}

std::size_t ReadableFile::read(std::span<std::uint8_t> buffer) {
    return readLoop(buffer.size(), path_,
                    [&](std::size_t done) { return ::read(fd_, buffer.data() + done, buffer.size() - done); });
}

} // namespace veradon
