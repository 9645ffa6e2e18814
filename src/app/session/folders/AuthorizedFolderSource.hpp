#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// What the scan session model uses of the store of authorized folders: the folder list (mirrored
// into the model), its change observer, the resolved folder locations a scan covers and the list
// edits of the window. The application's folder store stands behind it; tests put a plain list there.
//
// Threading: main thread only.
class AuthorizedFolderSource {
public:
    struct Folder {
        std::string id; // UUID text, upper case
        std::vector<std::uint8_t> bookmarkData;
        std::string displayName;
        std::string path; // the store's normalized path
        bool operator==(const Folder&) const = default;
    };
    // Shows a folder panel with the prompt and message; calls back with the chosen folders, or with
    // nothing when the user cancels.
    using FolderChooser = std::function<void(const std::string& prompt, const std::string& message,
                                             std::function<void(std::optional<std::vector<FileURL>>)> done)>;

    virtual ~AuthorizedFolderSource() = default;

    virtual std::vector<Folder> folders() const = 0;
    // Called after every change of the list.
    virtual void setFoldersChanged(std::function<void()> observer) = 0;
    // The folders whose bookmarks resolve, in list order.
    virtual std::vector<FileURL> resolvedFolderURLs() const = 0;
    // Where one folder's bookmark leads now (directory form); nothing when it does not resolve.
    virtual std::optional<FileURL> resolvedURL(const Folder& folder) const = 0;
    // Replaces the list with the dropped folders; false when none could be authorized.
    virtual bool replaceFolders(const std::vector<FileURL>& urls) = 0;
    // Authorizes one more folder unless another authorized folder holds it; a folder already in
    // the list gets its entry made anew, and folders inside the new one leave the list. False when
    // the folder cannot be authorized or lies inside another one.
    virtual bool addFolder(const FileURL& url) = 0;
    virtual void chooseFolder(const FolderChooser& chooser) = 0;
    virtual void remove(const Folder& folder) = 0;
    // Forgets every folder and its stored bookmark.
    virtual void removeAll() = 0;
};

} // namespace veradon
