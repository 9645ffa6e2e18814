#pragma once

#include <filesystem>
#include <string>

namespace veradon {

// Tells when the mount table changes (a volume mounted or unmounted): the kernel marks the open
// mount table with POLLPRI on every change. Poll `descriptor()` for POLLPRI, then call `changed()`.
// One thread at a time.
class MountTableWatcher {
public:
    // Throws std::system_error when the table cannot be opened.
    explicit MountTableWatcher(std::filesystem::path table = "/proc/self/mountinfo");
    ~MountTableWatcher();
    MountTableWatcher(const MountTableWatcher&) = delete;
    MountTableWatcher& operator=(const MountTableWatcher&) = delete;

    int descriptor() const { return fd_; }
    // Re-reads the table; true when it differs from the last reading.
    bool changed();

private:
    std::string read();

    int fd_ = -1;
    std::string last_;
};

} // namespace veradon
