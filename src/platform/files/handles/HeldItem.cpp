/*
 * Reaches an item by walking from "/" through one descriptor per folder, then keeps the parent
 * open and remembers the status of both parent and item. Later checks compare against these two
 * snapshots: isUnchanged() looks through the held parent, isStillAtItsPath() walks the path anew,
 * and requireUnchangedAtItsPath() does both and says what differs. None of them refreshes the
 * snapshots.
 */
#include "platform/files/handles/HeldItem.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "platform/files/handles/FolderChangedError.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path, int errorNumber) {
    throw fs::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

// Opens the absolute, lexically normal `folder` from "/" one name at a time, following no link, and
// gives its descriptor and status.
FileDescriptor openFolder(const fs::path& folder, struct stat& status) {
    // O_PATH needs no read permission on the folders, so one that may be passed through but not
    // listed can still be walked.
    FileDescriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen() || ::fstat(current.get(), &status) != 0) fail("open folder", "/", errno);
    fs::path reached = "/";
    // For "/a/b" this opens "a" in "/" and then "b" in "a". `status` is overwritten at each step
    // and ends as that of "b"; for "/" itself the loop does not run and the root's status stands.
    for (const auto& part : folder.relative_path()) {
        if (part.empty()) continue;
        reached /= part;
        // With O_PATH and O_NOFOLLOW a link is opened itself, so that it can be told from a folder.
        FileDescriptor next(::openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen()) fail("open folder", reached, errno);
        if (::fstat(next.get(), &status) != 0) fail("examine", reached, errno);
        // Tested before the folder test, which a link would fail too, so that the error can tell
        // the two apart.
        if (S_ISLNK(status.st_mode)) throw FolderChangedError(reached, "its name now leads to a link");
        if (!S_ISDIR(status.st_mode)) throw FolderChangedError(reached, "it is no longer a folder");
        current = std::move(next);
    }
    return current;
}

bool isSameItem(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

} // namespace

HeldItem HeldItem::open(const fs::path& path) {
    // Resolved as text, without looking at the disk: "/a/../b" becomes "/b" even if "a" is a link.
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path(); // "/a/b/" names "/a/b"
    // A relative path has no walk from "/", and "/" itself has no parent and name to hold; both
    // give EINVAL.
    if (!normal.is_absolute() || !normal.has_relative_path()) fail("hold", path, EINVAL);
    struct stat parentStatus {};
    FileDescriptor parent = openFolder(normal.parent_path(), parentStatus);
    const std::string name = normal.filename().string();
    struct stat status {};
    if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) fail("examine", normal, errno);
    return HeldItem(std::move(normal), std::move(parent), name, parentStatus, status);
}

fs::path HeldItem::anchored() const { return fs::path("/proc/self/fd") / std::to_string(parent_.get()) / name_; }

bool HeldItem::isUnchanged() const {
    struct stat now {};
    if (::fstatat(parent_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !isSameItem(now, status_)) {
        return false;
    }
    // A folder's size and time change with its entries, so for folders identity and kind are
    // enough.
    return S_ISDIR(status_.st_mode) ||
           (now.st_size == status_.st_size && now.st_mtim.tv_sec == status_.st_mtim.tv_sec &&
            now.st_mtim.tv_nsec == status_.st_mtim.tv_nsec);
}

bool HeldItem::isStillAtItsPath() const {
    try {
        struct stat now {};
        // The walk is needed because the held descriptor stays valid after its folder was renamed
        // or replaced. Failures of the walk count as no.
        const FileDescriptor folder = openFolder(path_.parent_path(), now);
        return isSameItem(now, parentStatus_);
    } catch (const std::exception&) {
        return false;
    }
}

void HeldItem::requireUnchangedAtItsPath() const {
    const fs::path folder = path_.parent_path();
    struct stat now {};
    try {
        // A link or non-folder on the way already throws FolderChangedError, which passes the
        // handler below; only system errors are turned into one, naming the folder where the walk
        // stopped.
        openFolder(folder, now);
    } catch (const fs::filesystem_error& error) {
        throw FolderChangedError(error.path1(), "it can no longer be reached (" + error.code().message() + ")");
    }
    if (!isSameItem(now, parentStatus_)) throw FolderChangedError(folder, "its name now leads to another folder");
    // Checked last: isUnchanged() looks in the held parent, which speaks for the path only once
    // both are known to be the same folder.
    if (!isUnchanged()) throw FolderChangedError(folder, "the item " + name_ + " in it is no longer the one checked");
}

} // namespace veradon
