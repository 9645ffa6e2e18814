/*
 * Makes, opens, finds and removes folders relative to an open parent descriptor. create() and
 * open() both open the parent first, then leave it to hold() to set the state and record device
 * and inode, the pair that later checks compare names against. Work inside the folder goes through
 * its own descriptor, but removing the folder itself needs its name in the parent, so that name is
 * compared with the recorded pair just before. When create() cannot hold what it made, no such
 * pair exists and the birth time serves instead.
 */
#include "platform/files/handles/HeldFolder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The generic category lets callers compare the error's code with std::errc values.
[[noreturn]] void fail(const char* what, const fs::path& path, int errorNumber) {
    throw fs::filesystem_error(what, path, std::error_code(errorNumber, std::generic_category()));
}

// Does not throw: callers test isOpen(), and those that report the reason read errno before
// another call can change it.
FileDescriptor openParent(const fs::path& parent) {
    return FileDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The entry of the folder open at `parent` (whose path is `parentPath`) that is the folder with this
// device and inode, listed without following links. Nothing when there is none.
std::optional<fs::path> entryNamed(int parent, const fs::path& parentPath, std::uint64_t device,
                                   std::uint64_t inode) {
    // A second descriptor of the parent for the listing: closedir() closes the one it is given.
    const int listed = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return std::nullopt;
    // Opening "." gave the listing a read position of its own; a dup() of the parent would share
    // one with it, and a second listing could start at the end.
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return std::nullopt;
    }
    std::optional<fs::path> found;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        // Inode numbers repeat across file systems, so the device must match too. An entry that
        // vanishes during the listing fails fstatat and is skipped.
        if (::fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode) &&
            status.st_dev == device && status.st_ino == inode) {
            found = parentPath / entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

bool isEmptyFolder(int folder) {
    // A second descriptor for the listing: closedir() closes the one it is given.
    DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be listed counts as not empty, which makes the caller leave it in
    // place.
    if (!listing) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(listing);
    return empty;
}

// The time span in which a folder was made: file systems stamp it from the coarse clock, which
// never runs ahead of the precise one.
struct Span {
    struct timespec from {};
    struct timespec to {};
    // Both ends are included. From 100 s 900000000 ns to 101 s 4000000 ns, a birth at 101 s
    // 2000000 ns is held: its second is past the first bound's, and within the equal second of the
    // other bound 2000000 is below 4000000.
    bool holds(const struct statx_timestamp& time) const {
        const auto atOrAfter = [](const struct statx_timestamp& t, const struct timespec& s) {
            return t.tv_sec != s.tv_sec ? t.tv_sec > s.tv_sec : t.tv_nsec >= static_cast<std::uint32_t>(s.tv_nsec);
        };
        const auto atOrBefore = [](const struct statx_timestamp& t, const struct timespec& s) {
            return t.tv_sec != s.tv_sec ? t.tv_sec < s.tv_sec : t.tv_nsec <= static_cast<std::uint32_t>(s.tv_nsec);
        };
        return atOrAfter(time, from) && atOrBefore(time, to);
    }
};

// Removes the entry `name` of `parent` when it is a real, empty folder born within `made` (and owned
// by `owner`, when given): held by descriptor (never through a link) for the checks, removed only
// while the name still leads to it. Never throws.
bool removeFolderMadeIn(int parent, const char* name, const Span& made, std::optional<uid_t> owner) {
    const FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx status {};
    // The birth time must have been reported as well as lie in the span: on a file system that
    // keeps none, nothing is removed.
    if (!folder.isOpen() || ::statx(folder.get(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_UID | STATX_INO, &status) != 0 ||
        (status.stx_mask & STATX_BTIME) == 0 || !made.holds(status.stx_btime) || (owner && status.stx_uid != *owner) ||
        !isEmptyFolder(folder.get())) {
        return false;
    }
    // The checks above were about the descriptor, while unlinkat acts on the name, so both must be
    // the same folder.
    struct stat held {};
    struct stat named {};
    if (::fstat(folder.get(), &held) != 0 || ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        return false;
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

HeldFolder HeldFolder::create(const fs::path& parent, const std::string& name, mode_t mode,
                              const std::function<void()>& made) {
    HeldFolder folder(parent, openParent(parent), name);
    if (!folder.parent_.isOpen()) fail("open folder", parent, errno);
    // The start is read from the coarse clock because a precise reading can be past the stamp the
    // new folder gets: with the precise clock at 5.003 and the coarse one at 5.000, the folder
    // would seem older than its own creation.
    Span span;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &span.from);
    if (::mkdirat(folder.parent_.get(), name.c_str(), mode) != 0) fail("create folder", parent / name, errno);
    if (made) made();
    // mkdirat returns no descriptor, so the folder has to be found again by its name, which may
    // already lead elsewhere.
    folder.hold();
    if (!folder.isHeld()) { // taken right away
        ::clock_gettime(CLOCK_REALTIME, &span.to);
        // The end comes from the precise clock, which is not behind any coarse stamp given before
        // it.
        folder.removeMadeFolder(span.from, span.to);
        fail("create folder", parent / name, EEXIST);
    }
    return folder;
}

void HeldFolder::removeMadeFolder(const struct timespec& from, const struct timespec& to) const {
    const Span made{from, to};
    // No owner is demanded at the name itself; the search below, which looks at unrelated entries
    // too, demands this user.
    if (removeFolderMadeIn(parent_.get(), name_.c_str(), made, std::nullopt)) return;
    // Renamed away within the parent: this user's empty folder born then, when there is exactly one.
    DIR* listing = ::fdopendir(::openat(parent_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return;
    std::vector<std::string> born;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName = entry->d_name;
        // The name itself was tried above and is not a candidate again.
        if (entryName == "." || entryName == ".." || entryName == name_) continue;
        struct statx status {};
        if (::statx(parent_.get(), entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME | STATX_UID, &status) == 0 &&
            S_ISDIR(status.stx_mode) && (status.stx_mask & STATX_BTIME) != 0 && made.holds(status.stx_btime) &&
            status.stx_uid == ::geteuid()) {
            born.emplace_back(entryName);
        }
    }
    ::closedir(listing);
    // With two candidates there is no telling which one was made here, so both stay. A single one
    // passes through the full checks again, since the listing did not look at whether it is empty.
    if (born.size() == 1) removeFolderMadeIn(parent_.get(), born.front().c_str(), made, ::geteuid());
}

HeldFolder HeldFolder::open(const fs::path& parent, const std::string& name) {
    HeldFolder folder(parent, openParent(parent), name);
    if (!folder.parent_.isOpen()) {
        // A missing parent is no error here: the result stays absent, just as when only the name
        // is missing.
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
    // Set before the checks so that each early return below leaves the item refused; only the last
    // line turns this into held. A missing name returned earlier and stays absent.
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

// The number is that of this object's descriptor, so the path must not be used after the
// descriptor is closed, when the number may be given to another file.
fs::path HeldFolder::anchored() const { return fs::path("/proc/self/fd") / std::to_string(folder_.get()); }

bool HeldFolder::isStillAtItsName() const {
    if (!isHeld()) return false;
    struct stat named {};
    // An open descriptor keeps the inode from being reused, so an equal device and inode mean the
    // same folder and not a later one with a recycled number. The answer holds for the moment of
    // the call only.
    return ::fstatat(parent_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) &&
           named.st_dev == device_ && named.st_ino == inode_ && named.st_uid == ::geteuid();
}

std::optional<fs::path> HeldFolder::location() const {
    if (!isHeld()) return std::nullopt;
    if (isStillAtItsName()) return path();
    return entryNamed(parent_.get(), parentPath_, device_, inode_);
}

std::optional<fs::path> HeldFolder::findBeside(const fs::path& parent, std::uint64_t device, std::uint64_t inode) {
    const FileDescriptor opened = openParent(parent);
    if (!opened.isOpen()) return std::nullopt;
    const auto found = entryNamed(opened.get(), parent, device, inode);
    struct stat status {};
    // entryNamed() compares identity and kind but not the owner, so the entry is examined once
    // more for that.
    if (!found || ::fstatat(opened.get(), found->filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    return found;
}

void HeldFolder::makeFolders(const fs::path& relative, mode_t mode) const {
    if (!isHeld()) fail("create folder", path() / relative, ENOENT);
    // Owns the descriptor that `at` refers to from the second component on; for the first, `at`
    // borrows the held folder's.
    FileDescriptor above;
    int at = folder_.get();
    fs::path made;
    for (const auto& component : relative) {
        made /= component;
        const std::string name = component.string();
        // "/a" yields "/" first and is refused before anything is made. "a/" yields "a" and then
        // an empty name, so "a" has been made when the error is thrown; earlier folders are not
        // taken back.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            fail("create folder", path() / made, EINVAL);
        }
        // An existing entry is accepted for now; the open and the owner check below decide whether
        // it will do.
        if (::mkdirat(at, name.c_str(), mode) != 0 && errno != EEXIST) fail("create folder", path() / made, errno);
        FileDescriptor next(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // ELOOP is how O_NOFOLLOW can report a link; it becomes ENOTDIR so that links and plain
        // files give the same error.
        if (!next.isOpen()) fail("create folder", path() / made, errno == ELOOP ? ENOTDIR : errno);
        struct stat status {};
        if (::fstat(next.get(), &status) != 0) fail("create folder", path() / made, errno);
        if (status.st_uid != ::geteuid()) fail("create folder", path() / made, EPERM);
        // Replaced only after the next folder was opened relative to it.
        above = std::move(next);
        at = above.get();
    }
}

bool HeldFolder::removeIfEmpty() const {
    const auto now = location();
    if (!now) return false;
    const std::string name = now->filename().string();
    struct stat named {};
    // Emptiness is left to unlinkat, which refuses a folder with entries, so no separate listing
    // can be outdated.
    return ::fstatat(parent_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) &&
           named.st_dev == device_ && named.st_ino == inode_ && ::unlinkat(parent_.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool HeldFolder::remove() {
    if (!isHeld()) return false;
    const fs::path root = anchored();
    // The entries are collected first so that the folder is not changed while it is being listed.
    std::vector<fs::path> entries;
    std::error_code error;
    for (auto it = fs::directory_iterator(root, error); !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error) throw fs::filesystem_error("list", root, error);
    for (const auto& entry : entries) {
        fs::remove_all(entry, error); // by paths below the anchor: links are removed, not followed
        if (error) throw fs::filesystem_error("remove", entry, error);
    }
    // By now the contents are gone, even when this returns false and the emptied folder stays
    // under another name.
    if (!isStillAtItsName()) return false;
    // A name that vanished since the check counts as removed.
    if (::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail("remove", name_, errno);
    return true;
}

} // namespace veradon
