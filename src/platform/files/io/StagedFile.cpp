/*
 * Writes a file under a temporary name in the target's folder and swaps it in by rename. Text
 * passes from append through the buffer to writeAll; then finish puts the data on disk, commit
 * renames, and syncFolder makes the rename durable, in that order. Until commit succeeds, the
 * destructor removes the temporary file.
 */
#include "platform/files/io/StagedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace veradon {
namespace {

constexpr std::size_t kBufferCapacity = 1 << 20;

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int errorNumber) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    // One write may take fewer bytes than offered, so the view shrinks by what was taken until it
    // is empty.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

StagedFile::StagedFile(std::filesystem::path target, mode_t mode)
    : target_(std::move(target)), temporary_(target_.string() + ".tmp-XXXXXX") {
    file_ = FileDescriptor(::mkostemp(temporary_.data(), O_CLOEXEC));
    if (!file_.isOpen()) fail("create a temporary file", temporary_, errno);
    // The umask can only be read by setting it, so it is put back at once. Mode 0644 under umask
    // 027 gives 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file_.get(), mode & ~mask) != 0) {
        // A constructor that throws gets no destructor call, so the temporary file is removed
        // here, after errno is saved.
        const int error = errno;
        file_.close();
        ::unlink(temporary_.c_str());
        fail("fchmod", temporary_, error);
    }
    buffer_.reserve(kBufferCapacity);
}

StagedFile::~StagedFile() {
    if (committed_) return;
    file_.close();
    ::unlink(temporary_.c_str());
}

void StagedFile::append(std::string_view text) {
    // Earlier text goes out first to keep the order. With 1,000,000 bytes buffered, 100,000 more
    // would pass 1,048,576, so the buffer is written and then holds just the new text.
    if (buffer_.size() + text.size() > kBufferCapacity) flush();
    if (text.size() > kBufferCapacity) {
        writeAll(file_.get(), text, temporary_);
    } else {
        buffer_.append(text);
    }
}

void StagedFile::flush() {
    writeAll(file_.get(), buffer_, temporary_);
    buffer_.clear();
}

void StagedFile::finish() {
    flush();
    if (::fsync(file_.get()) != 0) fail("fsync", temporary_, errno);
    if (const int error = file_.close()) fail("close", temporary_, error);
}

void StagedFile::commit() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("rename", temporary_, errno);
    committed_ = true;
}

void StagedFile::syncFolder() const {
    // A bare file name has an empty parent, which stands for the working folder.
    const auto folderPath = target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path();
    FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) fail("open the folder", folderPath, errno);
    const int synced = ::fsync(folder.get());
    const int syncError = errno;
    if (synced != 0 && syncError != EINVAL) fail("fsync the folder", folderPath, syncError);
}

} // namespace veradon
