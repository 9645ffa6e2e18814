#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop/DesktopFileManager.hpp"

namespace veradon {

// The file manager of a freedesktop.org desktop: the org.freedesktop.FileManager1 service on the
// session bus (ShowItems, ShowFolders); when no file manager answers there, the folder is opened
// with `xdg-open` (looked up on PATH, started with its argument vector only, never through a
// shell, in a session of its own). Both are given "file://" URIs with the path percent-encoded,
// so no name can be read as an option or as another scheme. An opener that ends with a failure
// within `openerPatience` (no program for folders, say) showed nothing; one that runs on is taken
// to show the folder.
//
// Threading: any thread; each call uses a bus connection of its own and blocks until the file
// manager answered, the call timed out or the opener was started.
class FreedesktopFileManager final : public DesktopFileManager {
public:
    explicit FreedesktopFileManager(std::chrono::milliseconds callTimeout = std::chrono::seconds(10),
                                    std::chrono::milliseconds openerPatience = std::chrono::seconds(5));

    // ShowItems with the item; without an answer, the item's parent folder is opened instead.
    bool showItem(const std::filesystem::path& item) override;
    // ShowFolders with the folder; without an answer, the folder itself is opened.
    bool showFolder(const std::filesystem::path& folder) override;

    static constexpr const char* kServiceName = "org.freedesktop.FileManager1";
    static constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";

private:
    // Calls the file manager's method with one URI; false when it did not answer with success.
    bool callFileManager(const std::string& method, const std::string& uri) const;
    // Starts `xdg-open` on the URI; false when it cannot be found or started, or ends with a failure.
    bool openWithOpener(const std::string& uri) const;

    std::chrono::milliseconds callTimeout_;
    std::chrono::milliseconds openerPatience_;
};

} // namespace veradon
