/*
 * Unpacks a downloaded release into "<build>.partial" and renames it to "<build>" once it is
 * complete, so a folder with a plain build number is never one still being filled. Entries are
 * taken from the archive one by one; a path that leaves the root, a link, a special file or a
 * repeated file stops the whole unpacking instead of being skipped. Files are synced as they are
 * written, the collected folders after the last entry, and the versions folder after the rename.
 * On an error during extraction the partial folder is removed and the error passes on.
 */
#include "app/update/UpdateUnpacker.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "app/update/UpdateError.hpp"
#include "core/base/Localization.hpp"
#include "platform/files/handles/FileDescriptor.hpp"

namespace veradon {

namespace {

struct FreeArchive {
    void operator()(archive* a) const { archive_read_free(a); }
};

UpdateError unsafe() {
    return UpdateError(UpdateError::Code::unsafeArchive,
                       L10n::tr("The update contains items that cannot be installed safely."));
}

UpdateError unreadable() {
    return UpdateError(UpdateError::Code::badArchive, L10n::tr("The update could not be extracted."));
}

UpdateError diskFailure(int errorNumber) {
    return UpdateError(UpdateError::Code::installFailed,
                       L10n::format("The update could not be saved: %@", {std::generic_category().message(errorNumber)}));
}

// The entry's path relative to the release root ("." components dropped; empty for the root itself,
// which `tar -C folder .` writes as "./"), or nullopt for an absolute path, an empty name or one with
// a ".." component.
std::optional<std::filesystem::path> safeRelativePath(const char* name) {
    // "./bin/veradon" gives "bin/veradon" and "./" gives an empty path, while "/bin/veradon" and
    // "bin/../x" give nullopt.
    if (!name || !*name || name[0] == '/') return std::nullopt;
    std::filesystem::path relative;
    for (const auto& part : std::filesystem::path(name)) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        relative /= part;
    }
    return relative;
}

// Used for folders: syncing a file does not by itself store its name, which belongs to the folder
// holding it.
void syncPath(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.isOpen() || ::fsync(fd.get()) != 0) throw diskFailure(errno);
}

void writeFile(archive* reader, const std::filesystem::path& target, mode_t mode, std::uint64_t& total) {
    // O_EXCL makes a second entry for the same path fail with EEXIST, so it counts as unsafe and
    // cannot overwrite the first.
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!file.isOpen()) throw errno == EEXIST ? unsafe() : diskFailure(errno);
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t count = archive_read_data(reader, buffer, sizeof buffer);
        if (count < 0) throw unreadable();
        if (count == 0) break;
        // The total runs on across all files of the archive and counts the bytes really extracted,
        // not the sizes the headers announce. It is checked before the piece is written.
        total += static_cast<std::uint64_t>(count);
        if (total > UpdateUnpacker::maximumUnpackedBytes) throw unsafe();
        for (la_ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(file.get(), buffer + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) throw diskFailure(errno);
            done += written;
        }
    }
    // The umask must not decide what is executable.
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) throw diskFailure(errno);
    // Closing can still report a failed write, so its result counts as well.
    if (const int error = file.close(); error != 0) throw diskFailure(error);
}

void extractInto(const std::filesystem::path& archivePath, const std::filesystem::path& root) {
    std::unique_ptr<archive, FreeArchive> reader(archive_read_new());
    if (!reader) throw unreadable();
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) throw unreadable();

    std::uint64_t total = 0;
    std::size_t entries = 0;
    // The folders to sync at the end; as a set it holds a folder once, however many files lie in
    // it.
    std::set<std::filesystem::path> folders{root};
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // Warnings count as failures too: an entry is used only when its header was read without
        // complaint.
        if (status != ARCHIVE_OK) throw unreadable();
        if (++entries > UpdateUnpacker::maximumEntries) throw unsafe();
        const auto relative = safeRelativePath(archive_entry_pathname(entry));
        // Links are refused altogether, since a later entry could otherwise be written through one
        // to a place outside the root.
        if (!relative || archive_entry_hardlink(entry) || archive_entry_symlink(entry)) throw unsafe();
        const auto type = archive_entry_filetype(entry);
        const auto target = root / *relative;
        std::error_code error;
        // The root was already created by the caller, so its own entry needs no work; anything but
        // a folder at that path is refused next.
        if (type == AE_IFDIR && relative->empty()) continue; // the release root
        if (relative->empty()) throw unsafe();
        if (type == AE_IFDIR) {
            std::filesystem::create_directories(target, error);
            if (error || !std::filesystem::is_directory(std::filesystem::symlink_status(target))) throw unsafe();
            folders.insert(target);
        } else if (type == AE_IFREG) {
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) throw unsafe(); // a file stands where a folder must be
            folders.insert(target.parent_path());
            // Only the owner's execute bit is taken from the archive: 0700 becomes 0755, 0600 and
            // 0666 become 0644, and special bits such as setuid are dropped.
            const mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
            writeFile(reader.get(), target, mode, total);
        } else {
            throw unsafe();
        }
    }
    // Done after the last entry, when the names added to these folders are all in place.
    for (const auto& folder : folders) syncPath(folder);
}

} // namespace

std::filesystem::path UpdateUnpacker::unpack(const std::filesystem::path& archive, const std::filesystem::path& versions,
                                             std::uint64_t build) {
    const std::string name = std::to_string(build);
    const auto partial = versions / (name + ".partial");
    const auto finished = versions / name;
    std::error_code error;
    std::filesystem::create_directories(versions, error);
    if (error) throw diskFailure(error.value());
    // What an interrupted unpacking left is cleared, because mkdir fails on an existing folder;
    // extraction thus starts from an empty one.
    std::filesystem::remove_all(partial, error);
    if (::mkdir(partial.c_str(), 0755) != 0) throw diskFailure(errno);
    try {
        extractInto(archive, partial);
        // A release without a startable program is turned down before it can take the build's
        // name; the link itself would be seen here, not its target.
        const auto program = std::filesystem::symlink_status(partial / "bin" / "veradon");
        if (!std::filesystem::is_regular_file(program) ||
            (program.permissions() & std::filesystem::perms::owner_exec) == std::filesystem::perms::none) {
            throw UpdateError(UpdateError::Code::badArchive, L10n::tr("The update could not be extracted."));
        }
        // A folder cannot be renamed over one that has contents, so an earlier copy of this build
        // goes first, though only after the new one has passed the check above.
        std::filesystem::remove_all(finished, error);
        if (::rename(partial.c_str(), finished.c_str()) != 0) throw diskFailure(errno);
        // Stores the rename itself, which is a change to the entries of the versions folder.
        syncPath(versions);
    } catch (...) {
        std::filesystem::remove_all(partial, error);
        throw;
    }
    return finished;
}

} // namespace veradon
