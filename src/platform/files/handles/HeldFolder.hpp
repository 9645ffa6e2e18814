#pragma once

#include <sys/types.h>

#include <ctime>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/handles/FileDescriptor.hpp"

namespace veradon {

// A folder of this user held open by descriptor, found by its name in a parent folder without
// following a link at that name. In a folder where others may create and rename entries (a shared
// folder without the sticky bit) the name can be taken at any moment by a link or by another folder;
// whatever goes through anchored() still happens in the folder that was opened, and
// isStillAtItsName() tells whether the name still leads there.
//
// The parent's own path is taken as given (it is opened once, links in it followed). Move-only; not
// thread-safe.
class HeldFolder {
public:
    enum class State {
        absent,  // nothing at the name (or no parent folder)
        held,    // a real folder of this user, now open
        refused, // a link, an item that is no folder, or a folder of another user: left alone
    };

    // Makes the folder `name` in `parent` (`mode` less the umask; never replacing anything) and holds
    // it. Throws std::filesystem::filesystem_error (std::errc::file_exists when the name is taken).
    // When the folder made cannot be held (another account renamed it away and put something of its
    // own at the name, or the file system gave it to another account at once), it is removed again
    // where it can be told: an empty real folder born while it was made, at the name (whoever's it
    // is: an empty folder put there at once holds nothing to lose), or elsewhere in the parent when it
    // is this user's (another account can move it only within the parent). Each is held by
    // descriptor, never through a link, and removed only while its name still leads to it.
    // `made` runs right after the folder is made, before it is held (tests: another account acting
    // at once).
    static HeldFolder create(const std::filesystem::path& parent, const std::string& name, mode_t mode = 0700,
                             const std::function<void()>& made = {});
    // Holds the folder at `name` in `parent` when it is a real folder of this user; the result tells
    // otherwise. Throws std::filesystem::filesystem_error when the name cannot be examined.
    static HeldFolder open(const std::filesystem::path& parent, const std::string& name);

    State state() const { return state_; }
    bool isHeld() const { return state_ == State::held; }
    // "/proc/self/fd/<n>": a path into the held folder itself that never passes its name, so that
    // helpers taking paths work in it (only while held).
    std::filesystem::path anchored() const;
    // The held folder's device and inode (0 when not held).
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }
    // The path the folder was held at: the parent as given and the name.
    std::filesystem::path path() const { return parentPath_ / name_; }
    // True while held, the name in the parent still leads to the held folder itself (no link, no
    // other folder put in its place) and the folder is still this user's.
    bool isStillAtItsName() const;
    // Where the held folder is now: its own path while isStillAtItsName(), else the entry of the
    // parent that is the held folder under another name (it was renamed beside its name). Nothing
    // when it is in neither place (moved elsewhere or gone) or not held. Never throws.
    std::optional<std::filesystem::path> location() const;
    // The entry of `parent` that is the folder with this device and inode, a real folder of this
    // user, whatever its name now: where a folder known by its identity went when it was renamed
    // beside its name. Nothing when it is not there or `parent` cannot be listed. Never throws.
    static std::optional<std::filesystem::path> findBeside(const std::filesystem::path& parent, std::uint64_t device,
                                                           std::uint64_t inode);
    // Makes the folders of `relative` (plain names, no "..") inside the held folder one by one
    // (`mode` less the umask), each made or opened relative to the one above it without following
    // a link; a component that exists must be a real folder of this user. Throws
    // std::filesystem::filesystem_error: std::errc::not_a_directory for a link or an item that is no
    // folder, std::errc::operation_not_permitted for another user's folder, else the system's error.
    void makeFolders(const std::filesystem::path& relative, mode_t mode = 0700) const;
    // Removes everything in the held folder (links inside removed, never followed), then the folder's
    // name when it still leads to it. False when the name was left because it no longer does. Throws
    // std::filesystem::filesystem_error.
    bool remove();
    // Removes the held folder when it is empty, at its name or under the name location() finds it by
    // in the parent, checked to still be the held folder right before. False when it is not empty,
    // not held or not found in the parent. Never throws.
    bool removeIfEmpty() const;

private:
    HeldFolder(std::filesystem::path parentPath, FileDescriptor parent, std::string name)
        : parentPath_(std::move(parentPath)), parent_(std::move(parent)), name_(std::move(name)) {}
    void hold(); // opens the name without following it and checks what it is
    // After a create() whose folder could not be held: removes the folder made between `from` and
    // `to` where it can be told (see create()). Never throws.
    void removeMadeFolder(const struct timespec& from, const struct timespec& to) const;

    std::filesystem::path parentPath_;
    FileDescriptor parent_;
    FileDescriptor folder_;
    std::string name_;
    State state_ = State::absent;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace veradon
