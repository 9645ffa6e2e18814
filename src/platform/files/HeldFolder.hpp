#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/FileDescriptor.hpp"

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

    // Makes the folder `name` in `parent` (mode 0700; never replacing anything) and holds it. Throws
    // std::filesystem::filesystem_error (std::errc::file_exists when the name is taken).
    static HeldFolder create(const std::filesystem::path& parent, const std::string& name);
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
    // True while held and the name in the parent still leads to the held folder itself (no link,
    // no other folder put in its place).
    bool isStillAtItsName() const;
    // Removes everything in the held folder (links inside removed, never followed), then the folder's
    // name when it still leads to it. False when the name was left because it no longer does. Throws
    // std::filesystem::filesystem_error.
    bool remove();

private:
    HeldFolder(FileDescriptor parent, std::string name) : parent_(std::move(parent)), name_(std::move(name)) {}
    void hold(); // opens the name without following it and checks what it is

    FileDescriptor parent_;
    FileDescriptor folder_;
    std::string name_;
    State state_ = State::absent;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace veradon
