/*
 * Creates folders that only their owner can enter, and closes existing ones to the group and
 * others. Creation works from the topmost missing folder down by calling itself on the parent, and
 * accepts a folder that another process makes first. Tightening walks the tree once, closing files
 * on the way and folders afterwards from the deepest up. The top folder's own mode serves as the
 * mark that the work is done, so it has to change last.
 */
#include "platform/files/paths/PrivateFolder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace veradon::privateFolder {
namespace {

constexpr mode_t kOpenToOthers = S_IRWXG | S_IRWXO;

// Takes the group's and others' permissions from one item that is no link.
void closeItem(const std::filesystem::path& path, std::error_code& firstError) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || (status.st_mode & kOpenToOthers) == 0) return;
    // The mask keeps the owner's bits and the setuid, setgid and sticky bits: 0755 becomes 0700
    // and 0644 becomes 0600. A later failure does not overwrite the first.
    if (::chmod(path.c_str(), status.st_mode & 07700) != 0 && !firstError) firstError = {errno, std::generic_category()};
}

} // namespace

bool make(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) return false;
    if (std::filesystem::exists(status)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // For a missing folder, the normal case here, status may have left an error behind.
    error.clear();
    const auto parent = folder.parent_path();
    // The recursion ends at a relative name, whose parent is empty, and at "/", which is its own
    // parent.
    if (!parent.empty() && parent != folder) {
        make(parent, error);
        if (error) return false;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    // Copied at once, since the next file-system call may change errno.
    const int failure = errno;
    // Made by another process meanwhile: fine when it is a folder.
    if (failure == EEXIST && std::filesystem::is_directory(folder, error)) return false;
    error = failure == EEXIST ? std::make_error_code(std::errc::not_a_directory)
                              : std::error_code(failure, std::generic_category());
    return false;
}

bool make(const std::filesystem::path& folder) {
    std::error_code error;
    const bool made = make(folder, error);
    if (error) throw std::filesystem::filesystem_error("cannot make the folder", folder, error);
    return made;
}

std::error_code tighten(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return {errno, std::generic_category()};
    if (!S_ISDIR(status.st_mode) || (status.st_mode & kOpenToOthers) == 0) return {};
    std::error_code firstError;
    std::vector<std::filesystem::path> folders;
    std::error_code walkError;
    // Links to folders are listed as links and not entered (no follow_directory_symlink).
    for (auto entry = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, walkError);
         !walkError && entry != std::filesystem::recursive_directory_iterator(); entry.increment(walkError)) {
        // is_directory follows links, so the second test is needed to keep a link to a folder out
        // of the list.
        if (entry->is_directory(walkError) && !entry->is_symlink(walkError)) {
            folders.push_back(entry->path()); // closed once its contents are
        } else {
            closeItem(entry->path(), firstError);
        }
        walkError.clear();
    }
    if (walkError && !firstError) firstError = walkError;
    // The walk lists a folder before its contents, so going backwards reaches the deepest ones
    // first.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) closeItem(*it, firstError);
    closeItem(folder, firstError);
    return firstError;
}

} // namespace veradon::privateFolder
