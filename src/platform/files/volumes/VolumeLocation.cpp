/*
 * Finds the volume that holds a path and compares or names volumes. For existing items the path is
 * resolved and matched against a mount table, which yields the root, type and locality, while stat
 * supplies the device. For removable volumes that are gone, the path is judged by its text, since
 * nothing need exist there, and the table only tells whether the expected folder is mounted. The
 * overloads that take a table let callers reuse one snapshot.
 */
#include "platform/files/volumes/VolumeLocation.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/files/handles/FileError.hpp"

namespace veradon {
namespace {

std::string currentUserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // The name lies in the local buffer and is copied into the returned string. No entry or a
    // failed lookup gives an empty name.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return {};
}

} // namespace

VolumeLocation VolumeLocation::of(const std::filesystem::path& path) { return of(path, MountInfo::current()); }

VolumeLocation VolumeLocation::of(const std::filesystem::path& path, const std::vector<MountEntry>& mounts) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw FileError::fromErrno(errno, path.string());
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(path, ec);
    if (ec) throw FileError::fromErrno(ec.value(), path.string());
    const auto mount = MountInfo::containing(mounts, resolved.string());
    if (!mount) throw FileError::readUnknown();
    VolumeLocation location;
    // The optional holds a value here: volumeRoot repeats the lookup that has just succeeded, with
    // the same table and path.
    location.root = *MountInfo::volumeRoot(mounts, resolved.string());
    location.fileSystemType = mount->fsType;
    location.isLocal = !mount->isNetwork();
    location.device = st.st_dev;
    return location;
}

bool isOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b) {
    // One table serves both items, so a mount made between the two lookups cannot make them
    // differ.
    const auto mounts = MountInfo::current();
    const auto first = VolumeLocation::of(a, mounts);
    const auto second = VolumeLocation::of(b, mounts);
    return first.root == second.root && first.device == second.device;
}

std::optional<std::string> disconnectedVolumeName(const std::filesystem::path& path) {
    return disconnectedVolumeName(path, currentUserName(), MountInfo::current());
}

std::optional<std::string> disconnectedVolumeName(const std::filesystem::path& path, const std::string& userName,
                                                  const std::vector<MountEntry>& mounts) {
    // Removes ".." and doubled slashes by text alone, which also works for a path that no longer
    // exists.
    const std::string text = path.lexically_normal().string();
    std::vector<std::string> parents{"/mnt/"};
    // Without a user name the two media folders cannot be formed, and only "/mnt/" is tried.
    if (!userName.empty()) {
        parents.insert(parents.begin(), {"/media/" + userName + "/", "/run/media/" + userName + "/"});
    }
    for (const auto& parent : parents) {
        if (!text.starts_with(parent) || text.size() == parent.size()) continue;
        const auto end = text.find('/', parent.size());
        // For "/mnt/USB/a.txt" the parent is 5 long and the next slash is at 8, so the name is
        // "USB" and "/mnt/USB" is looked up. A path that ends at the name has no such slash and is
        // taken to its end.
        const std::string name = text.substr(parent.size(), end == std::string::npos ? std::string::npos : end - parent.size());
        const std::string mountPoint = parent + name;
        if (MountInfo::isMountPoint(mounts, mountPoint)) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

} // namespace veradon
