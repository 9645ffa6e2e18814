/*
 * Keeps a file up to date either by replacing it whole or by rewriting only its end in place. A
 * replacement records the device, inode and size of the result, and a rewrite goes ahead only
 * while the file at the path still matches that record. The record is cleared before either kind
 * of write and set again after success, so after an exception rewriteFrom() returns false until
 * replace() has succeeded.
 */
#include "platform/files/GrowingFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files/DurableFile.hpp"
#include "platform/files/FileDescriptor.hpp"

namespace veradon {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int errorNumber) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

} // namespace

GrowingFile::GrowingFile(std::filesystem::path path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

void GrowingFile::replace(std::string_view contents) {
    written_.reset();
    replaceFileDurably(path_, contents, mode_);
    bytesWritten_ += contents.size();
    struct stat st {};
    // The replacement is a new file with a new inode, so its identity has to be read after the
    // rename.
    if (::lstat(path_.c_str(), &st) != 0) fail("stat", path_, errno);
    written_ = Written{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size)};
}

// Makes the file end with `tail` from `offset` on. False means that nothing was written. An offset
// equal to the recorded size appends; a larger one is refused, as it would leave a gap.
bool GrowingFile::rewriteFrom(std::uint64_t offset, std::string_view tail) {
    if (!written_ || offset > written_->size) return false;
    FileDescriptor file(::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen()) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || st.st_dev != written_->device || st.st_ino != written_->inode ||
        static_cast<std::uint64_t>(st.st_size) != written_->size) {
        return false;
    }
    const Written before = *written_;
    written_.reset(); // until the new bytes are on disk, the file is in no known state
    auto at = static_cast<off_t>(offset);
    for (std::string_view rest = tail; !rest.empty();) {
        const ssize_t n = ::pwrite(file.get(), rest.data(), rest.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path_, errno);
        }
        bytesWritten_ += static_cast<std::uint64_t>(n);
        rest.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    const std::uint64_t size = offset + tail.size();
    // With 100 bytes before, offset 80 and a tail of 10, the size becomes 90 and the old last 10
    // bytes are cut off. A tail of 30 gives 110, and the writes have already extended the file.
    if (size < before.size && ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) fail("truncate", path_, errno);
    if (::fdatasync(file.get()) != 0) fail("fdatasync", path_, errno);
    if (const int error = file.close()) fail("close", path_, error);
    written_ = Written{before.device, before.inode, size};
    return true;
}

} // namespace veradon
