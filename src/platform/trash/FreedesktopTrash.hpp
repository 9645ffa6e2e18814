#pragma once

#include <filesystem>

namespace veradon {

// The freedesktop.org trash through GIO: the home trash ($XDG_DATA_HOME/Trash, taken from the
// environment at GLib's first use in the process) for items on the home folder's volume, and the
// volume's own "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid" elsewhere. Each moved item gets its
// "files/" entry and an "info/<name>.trashinfo" record, so the desktop can restore it. Local paths
// only: GIO's local file system is used directly, never a gvfs daemon.
//
// A name too long for GIO's record (over 228 bytes) is first renamed in its folder to a shortened
// one (its start, "~", eight random hex digits, its extension; never replacing anything), trashed
// under that name, and its record's "Path=" then gets the original name back, so the item restores
// as it was. Should the trash refuse it, it takes its own name back.
//
// GIO reports an item trashed even when it could not write its record (a full disk leaves the
// record empty), so every item's record is read after the move: one without its path or date is
// written again (through a temporary file), and when that fails too the item goes back where it was
// (never replacing anything) and the move fails, isDiskFull() when the disk had no room.
//
// Threading: both functions may be called from any thread.
class FreedesktopTrash {
public:
    // Moves a file, symbolic link or folder (with its contents) to its volume's trash. GIO reports
    // no place in the trash. Throws TrashOperationError; isUnavailable() when the volume has none,
    // isDiskFull() when the trash's disk had no room for the item or its record, isInTrash() when an
    // item without a complete record could not be put back.
    static void moveToTrash(const std::filesystem::path& path);

    // GIO's "can trash" answer for the item (the parent is writable and a trash can be found or made
    // on its volume): the probe that agrees with moveToTrash. False when the item cannot be read.
    static bool canTrash(const std::filesystem::path& path);
};

} // namespace veradon
