#pragma once

#include <filesystem>

namespace veradon {

// The desktop's file manager as the application uses it: show an item selected in its folder, or
// open a folder. A call may wait for the desktop to answer (or for a program to start), so it
// belongs on a worker thread, never on the main thread. A call says whether the desktop took the
// request; why it could not is the implementation's to log.
class DesktopFileManager {
public:
    virtual ~DesktopFileManager() = default;

    // Shows the item selected in a file-manager window; false when nothing on this desktop could.
    virtual bool showItem(const std::filesystem::path& item) = 0;
    // Opens a file-manager window on the folder; false when nothing on this desktop could.
    virtual bool showFolder(const std::filesystem::path& folder) = 0;
};

} // namespace veradon
