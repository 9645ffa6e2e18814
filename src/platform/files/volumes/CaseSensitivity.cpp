/*
 * Decides whether a folder tells names apart by letter case, from two sources. The path is
 * resolved first, then the folder's own casefold flag is asked, and last the type of the mount
 * that holds it is looked up in a fixed list. Either source can answer "not sensitive"; a folder
 * with no known mount counts as sensitive.
 */
#include "platform/files/volumes/CaseSensitivity.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/volumes/MountInfo.hpp"

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

namespace veradon {
namespace {

// The casefold flag of the folder itself; file systems without the flags call answer "no".
bool hasCasefoldFlag(const std::filesystem::path& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder, which then throws.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FileError::fromErrno(errno, folder.string());
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & FS_CASEFOLD_FL) != 0;
}

} // namespace

bool isCaseFoldingFileSystemType(std::string_view fsType) {
    static constexpr std::array<std::string_view, 8> kFolding = {"vfat", "msdos", "exfat",         "cifs",
                                                                 "smb3", "smbfs", "fuseblk.exfat", "fuse.exfat"};
    for (const auto type : kFolding) {
        if (fsType == type) return true;
    }
    return false;
}

bool isCaseSensitiveFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // The mount lookup compares path text, so links and ".." have to be gone before it.
    const auto resolved = std::filesystem::canonical(folder, error);
    if (error) throw FileError::fromErrno(error.value(), folder.string());
    if (hasCasefoldFlag(resolved)) return false;
    const auto mount = MountInfo::containing(MountInfo::current(), resolved.string());
    return !(mount && isCaseFoldingFileSystemType(mount->fsType));
}

} // namespace veradon
