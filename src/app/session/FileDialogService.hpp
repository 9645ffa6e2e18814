#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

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
        // The folder the panel shows first, which accepting at once answers; none: the panel's
        // usual first folder.
        std::optional<FileURL> startFolder = std::nullopt;
    };
    using FoldersChosen = std::function<void(std::optional<std::vector<FileURL>>)>; // nothing: cancelled

    // A panel that asks where to save one file.
    struct SaveFileRequest {
        std::string prompt;
        std::string message;
        std::string defaultFileName;                  // the name field's first text
        std::vector<std::string> allowedContentTypes; // MIME types, e.g. "application/json"
        bool canCreateFolders = true;
    };
    // A panel that asks for one existing file (never a folder).
    struct OpenFileRequest {
        std::string prompt;
        std::string message;
        std::vector<std::string> allowedContentTypes; // MIME types
    };
    using FileChosen = std::function<void(std::optional<FileURL>)>; // nothing: cancelled

    virtual ~FileDialogService() = default;
    virtual void chooseFolders(const FolderRequest& request, FoldersChosen done) = 0;
    virtual void chooseSaveFile(const SaveFileRequest& request, FileChosen done) = 0;
    virtual void chooseOpenFile(const OpenFileRequest& request, FileChosen done) = 0;
};

} // namespace veradon
