#pragma once

#include <filesystem>

namespace veradon {

class HeldItem;

// The freedesktop.org trash, moved into directly: the home trash ($XDG_DATA_HOME/Trash) for items
// on the same mount as it, and the mount's own "$topdir/.Trash/$uid" (when ".Trash" is a real
// folder with the sticky bit) or "$topdir/.Trash-$uid" (made 0700) elsewhere. Each moved item gets
// its "files/" entry and an "info/<name>.trashinfo" record ("Path=" the item's absolute path,
// percent-encoded; "DeletionDate=" the local time), so the desktop can restore it.
//
// The item moves by a rename relative to its held parent folder (HeldItem) into the trash of its own
// mount, never replacing anything and never copied across disks: what moves is the entry that was
// examined in the folder that was reached, never whatever a path names at that moment. The record
// is written first (created exclusively) and removed again when the rename fails, so an item in the
// trash always has its record. A name too long to leave room for ".trashinfo" is trashed under a
// shortened one (its start, its extension); a second item of one name gets a number (".2") before
// its extension; the record keeps the full original path, so the item restores as it was.
//
// Mounts of memory and kernel file systems (tmpfs, ramfs, proc, sysfs, ...) have no trash of their
// own: their contents do not outlive the mount.
//
// Threading: all functions may be called from any thread.
class FreedesktopTrash {
public:
    // Moves the held file, symbolic link or folder (with its contents) to the trash of its mount,
    // when its path still leads through no link to the held parent and the entry there is still the
    // item examined (HeldItem::requireUnchangedAtItsPath). Throws FolderChangedError when not (nothing
    // moved); TrashOperationError: isUnavailable() when the mount has no usable trash, isDiskFull()
    // when the trash's disk had no room for the record (the item stays where it was).
    static void moveHeldToTrash(const HeldItem& item);
    // Holds the item at the absolute `path` (HeldItem::open: no link on the way) and moves it. Throws
    // FolderChangedError for a link on the way, TrashOperationError for an item that cannot be
    // reached (a missing one included), and what the move throws.
    static void moveToTrash(const std::filesystem::path& path);

    // Whether moveToTrash would find a trash for the item: it exists, its folder can be changed by
    // this user and a trash is there, or can be made, on its mount. False when the item cannot be
    // examined or its path passes a link.
    static bool canTrash(const std::filesystem::path& path);
};

} // namespace veradon
