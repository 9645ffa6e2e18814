#pragma once

#include <exception>
#include <functional>
#include <vector>

#include "app/fileops/transfer/CleanupDestinationOptions.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Decides before confirmation whether the Trash works for every selected file, which network
// recycle bins ("#recycle" directly under a network volume's root) exist and are usable, and whether
// they can take the whole selection; and recognises a failed Trash move whose cause is a volume
// without a trash. Pure queries: nothing is created, moved or written.
//
// A value; may be used from any thread.
struct CleanupDestinationResolver {
    struct Volume {
        FileURL url;        // root of the volume that holds the file (directory form)
        bool isLocal = true;
        bool operator==(const Volume&) const = default;
    };
    using VolumeReader = std::function<Volume(const FileURL&)>;

    // The volume root (gvfs shares count as roots) and whether its file system is a local one.
    // Throws FileError when the file cannot be examined.
    static Volume defaultVolume(const FileURL& url);
    // Whether the trash can take the file (the trash's own probe, which agrees with its move).
    using TrashProbe = std::function<bool(const FileURL&)>;
    static bool defaultTrashProbe(const FileURL& url);

    VolumeReader volume = defaultVolume;
    TrashProbe canTrash = defaultTrashProbe;

    // Throws what `volume` throws for any of the URLs; no partial answer.
    CleanupDestinationOptions options(const std::vector<FileURL>& urls, bool forceAlternative) const;

    // "#recycle" (exactly) directly under the volume root, a real folder reached without links,
    // readable and writable for this user. Never throws.
    static bool isUsableRecycleDirectory(const FileURL& url, const FileURL& volumeRoot);
    // The error (or one it wraps) says the volume has no trash: the trash's "unavailable".
    static bool isTrashUnavailable(const std::exception_ptr& error);
};

} // namespace veradon
