/*
 * Renames an entry while refusing an existing target, trying the strongest guarantee first. The
 * path-only overload forwards to the descriptor one, which asks the kernel for an atomic
 * no-replace rename, then tries link plus unlink for anything but a folder, and last a check
 * followed by a plain rename. Control moves down these steps only on errors that mean a step is
 * unsupported; other errors reach fail, which throws with both paths.
 */
#include "platform/files/io/ItemMove.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace veradon {
namespace {

[[noreturn]] void fail(int errorNumber, const std::filesystem::path& from, const std::filesystem::path& to) {
    throw std::filesystem::filesystem_error("move without replacing", from, to,
                                            std::error_code(errorNumber, std::generic_category()));
}

} // namespace

void moveItemNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    moveItemNoReplace(AT_FDCWD, from, AT_FDCWD, to);
}

void moveItemNoReplace(int fromFolder, const std::filesystem::path& from, int toFolder,
                       const std::filesystem::path& to) {
    if (::syscall(SYS_renameat2, fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL can also mean a folder moved into itself; the plain rename at the end then reports it
    // again.
    const int renameError = errno;
    if (renameError != EINVAL && renameError != ENOSYS) fail(renameError, from, to);

    struct stat source {};
    if (::fstatat(fromFolder, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) fail(errno, from, to);
    if (!S_ISDIR(source.st_mode)) {
        // A second name first: link() refuses an existing target, then the old name goes.
        if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
            if (::unlinkat(fromFolder, from.c_str(), 0) != 0) {
                // Saved first, because withdrawing the new name may overwrite errno and the caller
                // needs the original failure.
                const int unlinkError = errno;
                ::unlinkat(toFolder, to.c_str(), 0);
                fail(unlinkError, from, to);
            }
            return;
        }
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) fail(errno, from, to);
        // File systems without hard links (FAT and the like) fall through to the checked rename.
    }
    struct stat target {};
    if (::fstatat(toFolder, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) fail(EEXIST, from, to);
    // Only ENOENT shows that the name is free; another error leaves that unknown, so nothing is
    // renamed.
    if (errno != ENOENT) fail(errno, from, to);
    if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0) fail(errno, from, to);
}

} // namespace veradon
