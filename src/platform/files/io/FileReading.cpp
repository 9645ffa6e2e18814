/*
 * Opens files read-only and hides short and interrupted reads from the caller. Reads go through
 * one loop, which returns less than asked only at the end of the file. The regular-file open
 * judges type and size on the descriptor it already holds, and reading to the end counts the bytes
 * again, since a file can grow after that check.
 */
#include "platform/files/io/FileReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/files/handles/FileError.hpp"

namespace veradon {

namespace {

// Opens for reading without touching the access time where the file allows it: O_NOATIME is
// refused on files the caller does not own. A negative result leaves errno set.
int openForReading(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    return fd;
}

} // namespace

ReadableFile::ReadableFile(const std::filesystem::path& path) : path_(path) {
    fd_ = openForReading(path, 0);
    if (fd_ < 0) throw FileError::fromErrno(errno, path.string());
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    // Without this check, moving an object onto itself would close the descriptor and then keep
    // its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

namespace {

FileError tooLarge(const std::filesystem::path& path, std::uint64_t maximumSize) {
    constexpr std::uint64_t kMebibyte = 1024 * 1024;
    // A limit of 4194304 is worded as 4 MiB, one of 1500 as 1500 bytes.
    const std::string limit = maximumSize % kMebibyte == 0 ? std::to_string(maximumSize / kMebibyte) + " MiB"
                                                           : std::to_string(maximumSize) + " bytes";
    return FileError::unsuitableFile(path.string(), "it is larger than " + limit);
}

// Repeats `readOnce(done)` until `size` bytes arrived or it reports the end of the file (0).
template <typename ReadOnce>
std::size_t readLoop(std::size_t size, const std::filesystem::path& path, ReadOnce readOnce) {
    std::size_t total = 0;
    while (total < size) {
        // The count so far tells the callback where to go on: if 60 of 100 bytes came first, it
        // next asks for 40 at position 60.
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

// pread leaves the descriptor's position alone, so this can be mixed with read and readToEnd
// without disturbing them.
std::size_t ReadableFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    return readLoop(buffer.size(), path_, [&](std::size_t done) {
        return ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    });
}

std::size_t ReadableFile::read(std::span<std::uint8_t> buffer) {
    return readLoop(buffer.size(), path_,
                    [&](std::size_t done) { return ::read(fd_, buffer.data() + done, buffer.size() - done); });
}

ReadableFile ReadableFile::regularFile(const std::filesystem::path& path, std::optional<std::uint64_t> maximumSize,
                                       Links links) {
    const int fd = openForReading(path, O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        // A chain of links that never ends also gives ELOOP, so the error is put down to a refused
        // link only when O_NOFOLLOW was set.
        if (errno == ELOOP && links == Links::refuse) throw FileError::unsuitableFile(path.string(), "it is a symbolic link");
        throw FileError::fromErrno(errno, path.string());
    }
    // From here the object owns the descriptor, so the throws below close it.
    ReadableFile file(fd, path);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw FileError::fromErrno(errno, path.string());
    if (!S_ISREG(status.st_mode)) throw FileError::unsuitableFile(path.string(), "it isn\u2019t a regular file");
    // The limit is inclusive: a file of exactly that size passes.
    if (maximumSize && static_cast<std::uint64_t>(status.st_size) > *maximumSize) throw tooLarge(path, *maximumSize);
    // A regular file's reads never wait; from here on the descriptor reads as any other.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::string ReadableFile::contents(const std::filesystem::path& path, std::uint64_t maximumSize, Links links) {
    return regularFile(path, maximumSize, links).readToEnd(maximumSize);
}

std::string ReadableFile::readToEnd(std::uint64_t maximumSize) {
    std::string text;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (;;) {
        const std::size_t count = read(buffer);
        if (count == 0) return text;
        // Checked before appending, so the text never exceeds the limit. With a limit of 100000,
        // the first 65536 bytes pass, and a second piece of 34465 makes 100001 and throws.
        if (text.size() + count > maximumSize) throw tooLarge(path_, maximumSize);
        text.append(reinterpret_cast<const char*>(buffer.data()), count);
    }
}

} // namespace veradon
