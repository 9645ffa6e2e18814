/*
 * Tells a removed file from an unreachable one by climbing from its path to the nearest folder
 * that exists and comparing that folder's volume with the recorded one.
 */
#include "app/session/incoming/IncomingFileRemoval.hpp"

#include <filesystem>
#include <optional>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/volumes/VolumeIdentifier.hpp"

namespace veradon {

namespace {

// The item's attributes; nothing when there is no item at the path. Throws FileError when it cannot
// be examined.
std::optional<FileStatus> statusOf(const std::filesystem::path& path) {
    try {
        return FileStatus::read(path);
    } catch (const FileError& error) {
        // Other errors are passed on, so an item that cannot be examined is not taken for a
        // missing one.
        if (error.code() == FileError::Code::fileReadNoSuchFile) return std::nullopt;
        throw;
    }
}

} // namespace

bool IncomingFileRemoval::isRemoved(const VideoAsset& asset) {
    if (!asset.fileIdentitySnapshot || !asset.fileIdentitySnapshot->volumeIdentifier) return false;
    try {
        std::filesystem::path path = asset.url.fsPath();
        if (statusOf(path)) return false;
        for (path = path.parent_path(); !path.empty(); path = path.parent_path()) {
            if (const auto folder = statusOf(path)) {
                // The first existing folder decides. For "/Volumes/A/x.mp4" with A unmounted that
                // may be "/Volumes", which lies on another volume: not removed.
                return VolumeIdentifier::forFile(path, folder->device) == *asset.fileIdentitySnapshot->volumeIdentifier;
            }
            // The parent of "/" is "/" again, so without this the climb would not end.
            if (path == path.root_path()) break;
        }
    } catch (const FileError&) {
    }
    return false;
}

} // namespace veradon
