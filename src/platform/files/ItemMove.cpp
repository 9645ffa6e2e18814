/*
 * Moves an item to a new name and reports an existing target as an error. The kernel's own
 * no-replace rename is tried first; where it is not supported, a non-folder gets a hard link at
 * the new name and loses the old one, and what remains goes through a check followed by a plain
 * rename. Nothing is copied, so a move to another file system fails with the errno of the rename.
 */
#include "platform/files/ItemMove.hpp"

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

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

} // namespace

void moveItemNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameNoReplace(from, to) == 0) return;
    const int renameError = errno;
    // ENOSYS means that the kernel lacks the call, EINVAL that the file system lacks the flag.
    // EINVAL also comes from moving a folder into itself; the plain rename at the end then fails
    // with it again.
    if (renameError != EINVAL && renameError != ENOSYS) fail(renameError, from, to);

    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0) fail(errno, from, to);
    if (!S_ISDIR(source.st_mode)) {
        // A second name first: link() refuses an existing target, then the old name goes.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                // Saved first, since taking back the new name may overwrite errno. The undo leaves
                // the item under its old name alone.
                const int unlinkError = errno;
                ::unlink(to.c_str());
                fail(unlinkError, from, to);
            }
            return;
        }
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) fail(errno, from, to);
        // File systems without hard links (FAT and the like) fall through to the checked rename.
    }
    struct stat target {};
    // lstat also finds a symbolic link whose target is missing, so such a link counts as an
    // existing item.
    if (::lstat(to.c_str(), &target) == 0) fail(EEXIST, from, to);
    if (errno != ENOENT) fail(errno, from, to);
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno, from, to);
}

} // namespace veradon
