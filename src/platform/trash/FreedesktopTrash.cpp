#include "platform/trash/FreedesktopTrash.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/Uuid.hpp"
#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/files/handles/FolderChangedError.hpp"
#include "platform/files/handles/HeldItem.hpp"
#include "platform/files/io/DiskFull.hpp"
#include "platform/files/io/ItemMove.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/paths/FileURL.hpp"
#include "platform/files/paths/PathText.hpp"
#include "platform/trash/TrashOperationError.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordSuffix = ".trashinfo";
// The longest name in "files/" whose record name still fits.
constexpr std::size_t kLongestTrashName = pathText::kLongestName - kRecordSuffix.size();
// Names tried in "files/" before giving up: numbered ones first, then random ones.
constexpr int kNumberedNames = 100;
constexpr int kAllNames = 200;

std::string describe(int errorNumber) { return std::error_code(errorNumber, std::generic_category()).message(); }

[[noreturn]] void unavailable(const fs::path& item, const std::string& why, int errorNumber = 0) {
    throw TrashOperationError("There is no trash for " + item.string() + ": " + why, errorNumber, true);
}

[[noreturn]] void fail(const std::string& what, int errorNumber) {
    throw TrashOperationError(what + ": " + describe(errorNumber), errorNumber, false, isDiskFull(errorNumber));
}

// Which mount an open item lies on: its mount id, or its device where the system tells no mount id
// (then a second mount of one file system passes for the same mount, and the rename says otherwise).
std::uint64_t mountOf(int fd) {
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) == 0 &&
        (status.stx_mask & STATX_MNT_ID) != 0) {
        return status.stx_mnt_id;
    }
    struct stat plain {};
    return ::fstat(fd, &plain) == 0 ? plain.st_dev : 0;
}

FileDescriptor openFolder(int folder, const char* name, int extraFlags = O_NOFOLLOW) {
    return FileDescriptor(::openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extraFlags));
}

// The root folder of the mount that holds the open folder `folder`: up through ".." (never a link)
// while the mount stays the same.
FileDescriptor mountRootOf(int folder) {
    FileDescriptor current = openFolder(folder, ".");
    const std::uint64_t mount = mountOf(current.get());
    for (;;) {
        FileDescriptor up = openFolder(current.get(), "..");
        struct stat here {};
        struct stat above {};
        if (!up.isOpen() || ::fstat(current.get(), &here) != 0 || ::fstat(up.get(), &above) != 0) return current;
        const bool isTop = here.st_dev == above.st_dev && here.st_ino == above.st_ino; // "/"
        if (isTop || mountOf(up.get()) != mount) return current;
        current = std::move(up);
    }
}

// Memory and kernel file systems: what is on them does not outlive the mount.
bool isVolatileFileSystem(int folder) {
    struct statfs info {};
    if (::fstatfs(folder, &info) != 0) return true;
    constexpr std::array<decltype(info.f_type), 8> kinds = {TMPFS_MAGIC,  RAMFS_MAGIC,    PROC_SUPER_MAGIC,
                                                          SYSFS_MAGIC,  DEVPTS_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
                                                          CGROUP_SUPER_MAGIC, DEBUGFS_MAGIC};
    for (const auto kind : kinds) {
        if (info.f_type == kind) return true;
    }
    return false;
}

bool isWritable(int folder) { return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0; }

// An open trash: its "files/" and "info/" folders. Empty when only probed.
struct TrashFolders {
    FileDescriptor files;
    FileDescriptor info;
};

// The folder `name` in `container` as a folder of this user's own (no link, owned by this user),
// made with mode 0700 when missing and `make`. Nothing when it fails those checks, or is missing and
// cannot or may not be made; when only probing, a missing folder that could be made counts (and the
// result is a closed descriptor).
std::optional<FileDescriptor> ownFolder(int container, const char* name, bool make) {
    if (make && ::mkdirat(container, name, 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat status {};
    if (::fstatat(container, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !make && isWritable(container)) return FileDescriptor();
        return std::nullopt;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return std::nullopt;
    FileDescriptor folder = openFolder(container, name);
    struct stat opened {};
    // What was opened must be what was examined.
    if (!folder.isOpen() || ::fstat(folder.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
        opened.st_dev != status.st_dev) {
        return std::nullopt;
    }
    return folder;
}

// "files/" and "info/" in the trash folder `trash` (a closed descriptor: one still to be made).
std::optional<TrashFolders> trashIn(std::optional<FileDescriptor> trash, bool make) {
    if (!trash) return std::nullopt;
    // Probing: the whole trash would be made.
    if (!trash->isOpen()) return TrashFolders{FileDescriptor(), FileDescriptor()};
    auto files = ownFolder(trash->get(), "files", make);
    auto info = ownFolder(trash->get(), "info", make);
    if (!files || !info) return std::nullopt;
    return TrashFolders{std::move(*files), std::move(*info)};
}

// The trash of a mount other than the home trash's: "$topdir/.Trash/$uid" when ".Trash" is a real
// folder with the sticky bit, else "$topdir/.Trash-$uid".
std::optional<TrashFolders> mountTrash(int top, bool make) {
    const std::string uid = std::to_string(::geteuid());
    struct stat shared {};
    if (::fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        const FileDescriptor sharedFolder = openFolder(top, ".Trash");
        struct stat opened {};
        if (sharedFolder.isOpen() && ::fstat(sharedFolder.get(), &opened) == 0 && opened.st_ino == shared.st_ino) {
            if (auto trash = trashIn(ownFolder(sharedFolder.get(), uid.c_str(), make), make)) return trash;
        }
    }
    return trashIn(ownFolder(top, (".Trash-" + uid).c_str(), make), make);
}

// The home trash: the mount it lies on (for one still to be made, that of its nearest existing
// folder) and its folders when it can be used (or, probing, made). Nothing when no folder on its way
// exists.
struct HomeTrash {
    std::uint64_t mount = 0;
    std::optional<TrashFolders> folders;
};

std::optional<HomeTrash> homeTrash(bool make) {
    const fs::path trash = containerPaths::homeTrash();
    if (make) {
        std::error_code ignored; // a folder that cannot be made shows below
        fs::create_directories(trash.parent_path(), ignored);
        ::mkdir(trash.c_str(), 0700);
    }
    FileDescriptor folder(::open(trash.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen()) {
        const std::uint64_t mount = mountOf(folder.get());
        return HomeTrash{mount, trashIn(std::move(folder), make)};
    }
    for (fs::path above = trash.parent_path(); !above.empty(); above = above.parent_path()) {
        const FileDescriptor existing(::open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (existing.isOpen()) {
            std::optional<TrashFolders> folders;
            if (!make && isWritable(existing.get())) folders = TrashFolders{FileDescriptor(), FileDescriptor()};
            return HomeTrash{mountOf(existing.get()), std::move(folders)};
        }
        if (above == above.root_path()) break;
    }
    return std::nullopt;
}

// The trash for the held item: found (or, when `make`, made) on the item's own mount. Throws
// TrashOperationError (unavailable) when there is none.
TrashFolders trashFor(const HeldItem& item, bool make) {
    const std::uint64_t mount = mountOf(item.parent());
    if (auto home = homeTrash(make); home && home->mount == mount) {
        if (home->folders) return std::move(*home->folders);
        unavailable(item.path(), "the home trash " + containerPaths::homeTrash().string() + " cannot be used");
    }
    const FileDescriptor top = mountRootOf(item.parent());
    if (!top.isOpen()) unavailable(item.path(), "the top of its volume cannot be opened", errno);
    if (isVolatileFileSystem(top.get())) unavailable(item.path(), "its volume keeps nothing after it is unmounted");
    if (auto trash = mountTrash(top.get(), make)) return std::move(*trash);
    unavailable(item.path(), "no trash folder can be found or made on its volume");
}

// The record of an item trashed from `original` now: its absolute path, the local time.
std::string freshRecord(const fs::path& original) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + url::percentEncodePath(original.string()) + "\nDeletionDate=" + date + "\n";
}

// The name in "files/" tried at `attempt`: the item's own name (shortened to leave room for the
// record's suffix), then numbered, then marked at random.
std::string trashName(const std::string& name, int attempt) {
    if (attempt == 0) return pathText::markedName(name, "", kLongestTrashName);
    const std::string mark =
        attempt < kNumberedNames ? "." + std::to_string(attempt + 1) : "~" + Uuid::random().text().substr(0, 8);
    return pathText::markedName(name, mark, kLongestTrashName);
}

// Writes the whole `text` to the new record and closes it durably; 0 or the errno of the failure.
int writeRecord(FileDescriptor& record, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(record.get(), text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(record.get()) != 0) return errno;
    return record.close();
}

bool isSameEntry(int folder, const std::string& name, const struct stat& expected) {
    struct stat now {};
    return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == expected.st_dev &&
           now.st_ino == expected.st_ino;
}

// What moved as `name` into "files/" is not the held item (its entry was replaced right before the
// rename): it goes back, and its record goes.
[[noreturn]] void putBack(const HeldItem& item, const TrashFolders& trash, const std::string& name,
                          const std::string& record) {
    const fs::path folder = item.path().parent_path();
    try {
        moveItemNoReplace(trash.files.get(), name, item.parent(), item.name());
    } catch (const fs::filesystem_error& error) {
        throw TrashOperationError("An item put in the place of " + item.path().string() +
                                      " was moved to the trash as " + name + " and could not be put back: " +
                                      error.code().message(),
                                  error.code().value(), false, false, true);
    }
    ::unlinkat(trash.info.get(), record.c_str(), 0);
    throw FolderChangedError(folder,
                             "the item " + item.name() + " in it was replaced while it was moved; nothing moved");
}

} // namespace

void FreedesktopTrash::moveHeldToTrash(const HeldItem& item) {
    item.requireUnchangedAtItsPath();
    const TrashFolders trash = trashFor(item, true);
    const std::string text = freshRecord(item.path());
    for (int attempt = 0;; ++attempt) {
        const std::string name = trashName(item.name(), attempt);
        const std::string record = name + std::string(kRecordSuffix);
        FileDescriptor file(
            ::openat(trash.info.get(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isOpen()) {
            if (errno == EEXIST && attempt + 1 < kAllNames) continue;
            fail("The trash record of " + item.path().string() + " could not be made", errno);
        }
        if (const int error = writeRecord(file, text)) {
            ::unlinkat(trash.info.get(), record.c_str(), 0);
            fail("The trash record of " + item.path().string() + " could not be written", error);
        }
        try {
            moveItemNoReplace(item.parent(), item.name(), trash.files.get(), name);
        } catch (const fs::filesystem_error& error) {
            ::unlinkat(trash.info.get(), record.c_str(), 0);
            const int code = error.code().value();
            if (code == EEXIST && attempt + 1 < kAllNames) continue;
            if (code == EXDEV) unavailable(item.path(), "its trash lies on another mount", code);
            fail("Unable to trash " + item.path().string(), code);
        }
        if (!isSameEntry(trash.files.get(), name, item.status())) putBack(item, trash, name, record);
        return;
    }
}

void FreedesktopTrash::moveToTrash(const fs::path& path) {
    std::optional<HeldItem> item;
    try {
        item.emplace(HeldItem::open(path));
    } catch (const fs::filesystem_error& error) {
        fail("Unable to trash " + path.string(), error.code().value());
    }
    moveHeldToTrash(*item);
}

bool FreedesktopTrash::canTrash(const fs::path& path) {
    try {
        const HeldItem item = HeldItem::open(path);
        if (!isWritable(item.parent())) return false;
        trashFor(item, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace veradon
