/*
 * Fills a FileStatus from one statx call, or from fstatat where the kernel lacks statx. Both
 * branches convert timestamps through secondsSince1970() and describe a final link itself, so
 * callers see a difference only in createdAt, which stays empty after the fallback.
 */
#include "platform/files/handles/FileStatus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/base/Numbers.hpp"
#include "platform/files/handles/FileError.hpp"

namespace veradon {

// Seconds 10 with 500000000 nanoseconds give 10.5; before 1970, -1 with 750000000 gives -0.25. For
// present-day times a double resolves about a quarter of a microsecond, so timestamps closer than
// that may compare equal.
double FileStatus::secondsSince1970(std::int64_t seconds, std::int64_t nanoseconds) {
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

std::optional<Date> FileStatus::creationDate() const {
    if (!createdAt) return std::nullopt;
    return Date::fromSecondsSince1970(*createdAt);
}

std::string FileStatus::fileIdentifier() const { return "number:" + numbers::decimal(inode); }

FileStatus FileStatus::read(const std::filesystem::path& path) {
    FileStatus status;
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        status.size = static_cast<std::int64_t>(sx.stx_size);
        status.modifiedAt = secondsSince1970(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
        // The mask tells which fields were really filled in; without this test a missing birth
        // time would be taken for 1970.
        if (sx.stx_mask & STATX_BTIME) status.createdAt = secondsSince1970(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        status.isRegularFile = S_ISREG(sx.stx_mode);
        status.isDirectory = S_ISDIR(sx.stx_mode);
        status.isSymbolicLink = S_ISLNK(sx.stx_mode);
        status.inode = sx.stx_ino;
        status.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        return status;
    }
    // Only a missing system call leads to the fallback; a missing file or a denied folder is
    // reported at once.
    if (errno != ENOSYS) throw FileError::fromErrno(errno, path.string());

    // Kernels or sandboxes without statx: the same attributes without a creation time.
    struct stat st {};
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        throw FileError::fromErrno(errno, path.string());
    }
    status.size = static_cast<std::int64_t>(st.st_size);
    status.modifiedAt = secondsSince1970(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    status.isRegularFile = S_ISREG(st.st_mode);
    status.isDirectory = S_ISDIR(st.st_mode);
    status.isSymbolicLink = S_ISLNK(st.st_mode);
    status.inode = st.st_ino;
    status.device = st.st_dev;
    return status;
}

} // namespace veradon
