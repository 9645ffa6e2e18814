/*
 * Copies a file, symbolic link or folder tree to a path that must not exist yet, and takes back
 * what it made when anything throws. An lstat of each item picks the way to copy it, so links stay
 * links, and folders send their entries through the same choice. New items are recorded once their
 * device and inode are known, and that list drives the removal. Contents go in before attributes,
 * mode and times, because filling a file or folder changes its times and may need permissions the
 * source lacks.
 */
#include "platform/files/io/ItemCopy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileDescriptor.hpp"

namespace veradon {
namespace {

[[noreturn]] void fail(int errorNumber, const std::filesystem::path& from, const std::filesystem::path& to) {
    throw std::filesystem::filesystem_error("copy", from, to, std::error_code(errorNumber, std::generic_category()));
}

// Attributes of other namespaces, such as security. or trusted., are not copied.
bool isUserAttribute(std::string_view name) { return name.starts_with("user."); }

// Copies the user.* attributes between open descriptors. Returns 0 or an errno; a target file system
// without user attributes is not a failure.
int copyUserAttributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) return errno;
    std::vector<char> value;
    // The list holds names that each end in a zero byte: user.a and user.bc start at 0 and 7, and
    // the list ends at 15.
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (!isUserAttribute(name)) continue;
        const ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0) {
            if (errno == ENODATA) continue; // removed meanwhile
            return errno;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0) return errno;
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
            // The target cannot hold user attributes at all, so the remaining ones are not tried
            // and the copy goes on without them.
            if (errno == ENOTSUP || errno == EOPNOTSUPP) return 0;
            return errno;
        }
    }
    return 0;
}

// Permission bits, times and user attributes of `source` onto the open target.
int finishAttributes(int sourceFd, int targetFd, const struct stat& source) {
    // Attributes go before the mode: once a mode such as 0444 is set, an ordinary user may no
    // longer write them.
    if (int error = copyUserAttributes(sourceFd, targetFd)) return error;
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644
    // becomes 0644.
    if (::fchmod(targetFd, source.st_mode & 07777) != 0) return errno;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(targetFd, times) != 0) return errno;
    return 0;
}

// One call of copyItem: copies, reports progress, and keeps the list of what it created so that a
// failed or stopped copy can take exactly that back out.
class ItemCopier {
public:
    explicit ItemCopier(const CopyProgress& progress) : progress_(progress) {}

    void copy(const std::filesystem::path& from, const std::filesystem::path& to) {
        // Whatever is thrown, a cancellation or an exception from the progress callback included,
        // triggers the removal and then reaches the caller unchanged.
        try {
            copyAny(from, to);
        } catch (...) {
            removeCreated();
            throw;
        }
    }

private:
    struct Created {
        std::filesystem::path path;
        dev_t device;
        ino_t inode;
        bool folder;
    };
    const CopyProgress& progress_;
    // Counts content bytes over the whole call, not per file, so progress keeps rising through a
    // tree.
    std::uint64_t copied_ = 0;
    // In order of creation, a folder stands before its contents; walking backwards empties it
    // before its rmdir.
    std::vector<Created> created_;

    void remember(const std::filesystem::path& path, const struct stat& st) {
        created_.push_back({path, st.st_dev, st.st_ino, S_ISDIR(st.st_mode)});
    }
    void rememberByPath(const std::filesystem::path& from, const std::filesystem::path& to) {
        struct stat st {};
        if (::lstat(to.c_str(), &st) != 0) fail(errno, from, to);
        remember(to, st);
    }

    // Newest first; an entry is removed only while it is still the one this call created, and a
    // folder only when empty (rmdir), so nothing placed there by anyone else goes with it.
    void removeCreated() noexcept {
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            struct stat st {};
            if (::lstat(it->path.c_str(), &st) != 0 || st.st_dev != it->device || st.st_ino != it->inode) continue;
            if (it->folder) {
                ::rmdir(it->path.c_str());
            } else {
                ::unlink(it->path.c_str());
            }
        }
    }

    // One piece written: reported, then the stop token asked before the next one.
    void pieceCopied(std::uint64_t bytes) {
        copied_ += bytes;
        if (progress_) progress_(copied_);
        cancellation::checkCancellation();
    }

    // Returns 0 or an errno. Both ways of copying use and advance the descriptors' own positions,
    // so a change to read and write midway goes on exactly where the last piece ended.
    int copyContent(int from, int to) {
        bool useCopyRange = true;
        std::vector<std::uint8_t> buffer;
        for (;;) {
            if (useCopyRange) {
                const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyPieceSize, 0);
                if (n > 0) {
                    pieceCopied(static_cast<std::uint64_t>(n));
                    continue;
                }
                if (n == 0) return 0;
                if (errno == EINTR) continue;
                // These errors mean that the kernel or this pair of files does not support the
                // call, so plain reads and writes take over. Others, such as ENOSPC, end the copy.
                if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOTSUP) {
                    return errno;
                }
                useCopyRange = false;
                buffer.resize(kCopyPieceSize);
            }
            const ssize_t n = ::read(from, buffer.data(), buffer.size());
            if (n == 0) return 0;
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // A write may take less than offered: if 600 of 1000 bytes went out, the next round
            // offers the remaining 400.
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(to, buffer.data() + written, static_cast<std::size_t>(n - written));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                written += w;
            }
            pieceCopied(static_cast<std::uint64_t>(n));
        }
    }

    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
        // The path may have become a link since copyAny looked at it; O_NOFOLLOW then fails the
        // open instead of copying what the link points to.
        FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (source.get() < 0) fail(errno, from, to);
        struct stat st {};
        if (::fstat(source.get(), &st) != 0) fail(errno, from, to);
        // O_EXCL refuses an existing target, and 0600 keeps other users out until finishAttributes
        // sets the source's mode.
        FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (target.get() < 0) fail(errno, from, to);
        struct stat own {};
        if (::fstat(target.get(), &own) != 0) {
            const int error = errno;
            ::unlink(to.c_str()); // created just now (O_EXCL), so it is ours to remove
            fail(error, from, to);
        }
        // Recorded before the first byte is written, so that a copy stopped midway is removed too.
        remember(to, own);
        int error = copyContent(source.get(), target.get());
        if (!error) error = finishAttributes(source.get(), target.get(), st);
        if (!error && ::fsync(target.get()) != 0) error = errno;
        // The target is closed whether or not a step failed, but a close error counts only when
        // there was no earlier one, so the first cause is reported.
        if (const int closeError = target.close(); !error) error = closeError;
        if (error) fail(error, from, to);
    }

    void copySymbolicLink(const std::filesystem::path& from, const std::filesystem::path& to, const struct stat& st) {
        // readlink cuts a long target without an error, so a completely filled buffer counts as
        // cut and is doubled. The extra byte avoids that for a known length: 10 characters get 11
        // bytes, and 10 < 11 ends the loop.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
            if (n < 0) fail(errno, from, to);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (::symlink(target.c_str(), to.c_str()) != 0) fail(errno, from, to);
        rememberByPath(from, to);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW); // best effort: times of a link
    }

    void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to, const struct stat& st) {
        // With 0700 the folder can be filled even when the source's mode, say 0555, forbids
        // writing.
        if (::mkdir(to.c_str(), 0700) != 0) fail(errno, from, to);
        rememberByPath(from, to);
        // All names are gathered and the directory is closed before any entry is copied, so a deep
        // tree does not hold one open directory stream per level.
        std::vector<std::string> names;
        {
            DIR* dir = ::opendir(from.c_str());
            if (!dir) fail(errno, from, to);
            // readdir returns null both at the end and on an error; only an errno cleared before
            // the call tells them apart.
            errno = 0;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") names.emplace_back(name);
                errno = 0;
            }
            const int readError = errno;
            ::closedir(dir);
            if (readError) fail(readError, from, to);
        }
        for (const auto& name : names) copyAny(from / name, to / name);

        FileDescriptor source(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FileDescriptor target(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (source.get() < 0 || target.get() < 0) fail(errno, from, to);
        if (int error = finishAttributes(source.get(), target.get(), st)) fail(error, from, to);
    }

    void copyAny(const std::filesystem::path& from, const std::filesystem::path& to) {
        // Asked for each item as well, because empty files, links and folders copy no piece and
        // would otherwise never notice a stop.
        cancellation::checkCancellation();
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) fail(errno, from, to);
        if (S_ISREG(st.st_mode)) return copyFile(from, to);
        if (S_ISLNK(st.st_mode)) return copySymbolicLink(from, to, st);
        if (S_ISDIR(st.st_mode)) return copyFolder(from, to, st);
        // A FIFO, socket or device fails the whole call, so whatever was copied of the tree before
        // it is removed again.
        fail(ENOTSUP, from, to);
    }
};

} // namespace

void copyItem(const std::filesystem::path& from, const std::filesystem::path& to, const CopyProgress& progress) {
    ItemCopier(progress).copy(from, to);
}

} // namespace veradon
