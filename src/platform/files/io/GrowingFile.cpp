#include "platform/files/io/GrowingFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/files/io/DiskFull.hpp"
#include "platform/files/io/DurableFile.hpp"

namespace veradon {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int errorNumber) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

// Writes all of `bytes` at `at`, adding what each write took to `counted`.
void writeAll(int fd, std::string_view bytes, std::uint64_t at, std::uint64_t& counted,
              const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path, errno);
        }
        counted += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
}

// Reads `into.size()` bytes at `at`; false (errno set) when the file has fewer or the read fails.
bool readAll(int fd, std::string& into, std::uint64_t at) {
    for (std::size_t done = 0; done < into.size();) {
        const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Puts the file back as it was: `replaced` at `offset`, ending at `size`, on disk. False when it
// cannot be.
bool restore(int fd, std::uint64_t offset, const std::string& replaced, std::uint64_t size) {
    try {
        std::uint64_t counted = 0;
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
        writeAll(fd, replaced, offset, counted, {});
        return ::fdatasync(fd) == 0;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

} // namespace

GrowingFile::GrowingFile(std::filesystem::path path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

void GrowingFile::replace(std::string_view contents) {
    written_.reset();
    replaceFileDurably(path_, contents, mode_);
    bytesWritten_ += contents.size();
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) fail("stat", path_, errno);
    written_ = Written{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size)};
}

bool GrowingFile::rewriteFrom(std::uint64_t offset, std::string_view tail, std::uint64_t roomAfter) {
    if (!written_ || offset > written_->size) return false;
    FileDescriptor file(::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen()) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || st.st_dev != written_->device || st.st_ino != written_->inode ||
        static_cast<std::uint64_t>(st.st_size) != written_->size) {
        return false;
    }
    const Written before = *written_;
    const std::uint64_t size = offset + tail.size();
    // The room first, beyond the end and without changing the size: a full disk refuses it here,
    // before a byte of the file changes. Where the file system cannot keep room, the write goes on.
    const std::uint64_t room = tail.size() + roomAfter;
    if (room > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(room)) != 0 &&
        isDiskFull(errno)) {
        fail("allocate", path_, errno);
    }
    // The bytes the tail replaces, put back when the write fails part way.
    std::string replaced(before.size - offset, '\0');
    if (!readAll(file.get(), replaced, offset)) fail("read", path_, errno);
    written_.reset(); // until the new bytes are on disk, the file is in no known state
    try {
        writeAll(file.get(), tail, offset, bytesWritten_, path_);
        // Unless room is to be kept for the next write, the end is set again, which also gives back
        // the room kept beyond it.
        if ((size < before.size || roomAfter == 0) && ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
            fail("truncate", path_, errno);
        }
        if (::fdatasync(file.get()) != 0) fail("fdatasync", path_, errno);
    } catch (const std::filesystem::filesystem_error&) {
        if (restore(file.get(), offset, replaced, before.size)) written_ = before;
        throw;
    }
    if (const int error = file.close()) fail("close", path_, error);
    written_ = Written{before.device, before.inode, size};
    return true;
}

} // namespace veradon
