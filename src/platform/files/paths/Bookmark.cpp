#include "platform/files/paths/Bookmark.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/Json.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/volumes/MountInfo.hpp"
#include "platform/files/volumes/VolumeIdentifier.hpp"

namespace veradon {
namespace {

constexpr std::int64_t kVersion = 1;

struct FolderStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The folder's attributes, following symbolic links; nullopt when it is missing or not a folder.
std::optional<FolderStatus> folderStatus(const std::filesystem::path& path, int* errorNumber = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errorNumber) *errorNumber = errno;
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (errorNumber) *errorNumber = ENOTDIR;
        return std::nullopt;
    }
    return FolderStatus{st.st_dev, st.st_ino};
}

// The folder directly inside `recorded`'s parent folder that is the recorded folder under another
// name: a folder (not a link) with the recorded inode on the recorded device, or on a device whose
// number changed since (after a reboot, say) but whose stable identifier is the recorded volume's.
std::optional<std::filesystem::path> renamedFolder(const std::filesystem::path& recorded, std::uint64_t device,
                                                   std::uint64_t inode, const std::string& volume) {
    const std::filesystem::path parent = recorded.parent_path();
    if (parent.empty() || parent == recorded) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(parent.c_str()), &::closedir);
    if (!folder) return std::nullopt;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (entry->d_ino != inode || name == "." || name == "..") continue;
        const std::filesystem::path candidate = parent / std::string(name);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_ino != inode) continue;
        if (st.st_dev == device || VolumeIdentifier::forFile(candidate, st.st_dev) == volume) return candidate;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::uint8_t> makeBookmarkData(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(folder, ec);
    if (ec) throw FileError::fromErrno(ec.value(), folder.string());
    int errorNumber = 0;
    const auto status = folderStatus(canonical, &errorNumber);
    if (!status) throw FileError::fromErrno(errorNumber, folder.string());

    Json data = Json::object();
    data["version"] = kVersion;
    data["path"] = canonical.string();
    data["dev"] = status->device;
    data["ino"] = status->inode;
    data["volume"] = VolumeIdentifier::forFile(canonical, status->device);
    if (auto mount = MountInfo::containing(MountInfo::current(), canonical.string())) {
        data["mountPoint"] = mount->mountPoint;
    }
    const std::string text = json::dump(data);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<BookmarkResolution> resolveBookmarkData(std::span<const std::uint8_t> data) {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string volume;
    std::optional<std::string> mountPoint;
    try {
        const Json decoded = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (!decoded.is_object() || json::requireInt(decoded, "version") != kVersion) return std::nullopt;
        path = json::requireString(decoded, "path");
        device = json::requireUInt64(decoded, "dev");
        inode = json::requireUInt64(decoded, "ino");
        volume = json::requireString(decoded, "volume");
        mountPoint = json::optionalString(decoded, "mountPoint");
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    if (path.empty() || path.front() != '/') return std::nullopt;

    int errorNumber = 0;
    auto status = folderStatus(path, &errorNumber);
    bool renamed = false;
    if (!status && errorNumber == ENOENT) {
        // Renamed within its folder: found again by its inode. A folder moved to another parent or
        // to another disk is not looked for.
        const auto found = renamedFolder(path, device, inode, volume);
        if (!found) return std::nullopt;
        path = found->string();
        status = folderStatus(path);
        renamed = true;
    }
    if (!status) return std::nullopt;
    const std::string volumeNow = VolumeIdentifier::forFile(path, status->device);
    const auto mounts = MountInfo::current();
    if (mountPoint && !mounts.empty()) {
        // The volume that held the folder is not mounted: what stands at the path is a leftover
        // folder on the volume below.
        if (!MountInfo::isMountPoint(mounts, *mountPoint)) return std::nullopt;
    } else if (volumeNow != volume) {
        // Without a mount table to consult, a folder on another volume is not taken for this one.
        return std::nullopt;
    }
    return BookmarkResolution{std::filesystem::path(path), renamed || volumeNow != volume || status->inode != inode};
}

} // namespace veradon
