#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/FileURL.hpp"

namespace veradon {

// Folder and file panels of the application, shown by the shell (the desktop portal where present,
// else Qt's own dialog). Answers come back on the main thread through the callback, never through a
// nested event loop; tests replace the service with a scripted one.
class FileDialogService {
public:
    struct FolderRequest {
        std::string prompt;  // the accept button's title
        std::string message; // the panel's message
        bool allowsMultipleSelection = false;
        bool canCreateFolders = false;
    };
    using FoldersChosen = std::function<void(std::optional<std::vector<FileURL>>)>; // nothing: cancelled

    virtual ~FileDialogService() = default;
    virtual void chooseFolders(const FolderRequest& request, FoldersChosen done) = 0;
};

} // namespace veradon
