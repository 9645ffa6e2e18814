/*
 * Replaces a file so that a crash leaves either the old or the new contents under its name. The
 * bytes go to a temporary file in the target's own folder, are synced and closed, and a rename
 * then puts them in place; syncing the folder last makes the new name itself durable. A failure up
 * to the rename leaves the target as it was, while a later one is thrown although the new contents
 * are already in place.
 */
#include "platform/files/DurableFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/files/FileDescriptor.hpp"

namespace veradon {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int errorNumber) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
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

void replaceFileDurably(const std::filesystem::path& target, std::string_view contents, mode_t mode) {
    std::string temporary = target.string() + ".tmp-XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isOpen()) fail("create a temporary file", temporary, errno);
    try {
        // The mask can be read only by setting it, so it is set to 0 and put back. fchmod ignores
        // the mask, so its bits are cleared by hand: mode 0666 with mask 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(file.get(), mode & ~mask) != 0) fail("fchmod", temporary, errno);
        writeAll(file.get(), contents, temporary);
        if (::fsync(file.get()) != 0) fail("fsync", temporary, errno);
        if (const int error = file.close()) fail("close", temporary, error);
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail("rename", temporary, errno);
    } catch (...) {
        // Does nothing when the close above already ran, because close() gives up the descriptor
        // number even if it fails.
        file.close();
        ::unlink(temporary.c_str());
        throw;
    }
    const auto folderPath = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) fail("open the folder", folderPath, errno);
    const int synced = ::fsync(folder.get());
    const int syncError = errno;
    // Some file systems cannot sync a folder (EINVAL); the rename is as durable as they allow.
    if (synced != 0 && syncError != EINVAL) fail("fsync the folder", folderPath, syncError);
}

} // namespace veradon
