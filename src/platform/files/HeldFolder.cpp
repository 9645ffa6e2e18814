/*
 * Creates, opens and empties a folder through descriptors, so that the work stays in the folder
 * that was checked even if its name is later given to something else. create() and open() both
 * open the parent first and leave the checks to hold(), which records device and inode. Those two
 * numbers are compared again before the name itself is removed.
 */
#include "platform/files/HeldFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace veradon {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path, int errorNumber) {
    throw fs::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

FileDescriptor openParent(const fs::path& parent) {
    return FileDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

HeldFolder HeldFolder::create(const fs::path& parent, const std::string& name) {
    HeldFolder folder(openParent(parent), name);
    if (!folder.parent_.isOpen()) fail("open folder", parent, errno);
    if (::mkdirat(folder.parent_.get(), name.c_str(), 0700) != 0) fail("create folder", parent / name, errno);
    folder.hold();
    // mkdirat succeeded, so an absent or refused folder here means that the name changed hands in
    // between; either case is reported as a taken name.
    if (!folder.isHeld()) fail("create folder", parent / name, EEXIST); // replaced right away
    return folder;
}

HeldFolder HeldFolder::open(const fs::path& parent, const std::string& name) {
    HeldFolder folder(openParent(parent), name);
    if (!folder.parent_.isOpen()) {
        // A missing parent counts as a missing folder: the state is still absent.
        if (errno == ENOENT) return folder;
        fail("open folder", parent, errno);
    }
    folder.hold();
    return folder;
}

void HeldFolder::hold() {
    struct stat named {};
    if (::fstatat(parent_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        fail("examine", name_, errno);
    }
    // Set before the checks so that each early return below leaves the folder refused; the state
    // becomes held only after the descriptor, device and inode are stored.
    state_ = State::refused;
    if (!S_ISDIR(named.st_mode) || named.st_uid != ::geteuid()) return;
    FileDescriptor opened(::openat(parent_.get(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {};
    // What was opened must be what was examined: the name may have changed in between.
    if (!opened.isOpen() || ::fstat(opened.get(), &held) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        return;
    }
    folder_ = std::move(opened);
    device_ = held.st_dev;
    inode_ = held.st_ino;
    state_ = State::held;
}

// The number in the path is this process's own descriptor, so the path leads nowhere useful in
// another process or after this object is gone.
fs::path HeldFolder::anchored() const { return fs::path("/proc/self/fd") / std::to_string(folder_.get()); }

bool HeldFolder::isStillAtItsName() const {
    if (!isHeld()) return false;
    struct stat named {};
    return ::fstatat(parent_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) &&
           named.st_dev == device_ && named.st_ino == inode_;
}

bool HeldFolder::remove() {
    if (!isHeld()) return false;
    const fs::path root = anchored();
    // The names are collected before anything is removed, because changing a folder while it is
    // being listed can make the listing skip entries.
    std::vector<fs::path> entries;
    std::error_code error;
    for (auto it = fs::directory_iterator(root, error); !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error) throw fs::filesystem_error("list", root, error);
    for (const auto& entry : entries) {
        fs::remove_all(entry, error); // by paths below the anchor: links are removed, not followed
        if (error) throw fs::filesystem_error("remove", entry, error);
    }
    // By now the contents are gone even if the result is false; only when the folder was not held
    // does false mean that nothing was touched.
    if (!isStillAtItsName()) return false;
    // AT_REMOVEDIR takes only an empty folder, so an entry added since the listing makes this
    // throw. A name that has vanished meanwhile counts as removed.
    if (::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail("remove", name_, errno);
    return true;
}

} // namespace veradon
