#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fileops/access/AuthorizedFolder.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class DefaultsSuite;

// The folders (or whole drives) the user authorized for scanning. The list never holds a folder
// inside another (the outermost wins), is sorted by path in Finder order, and persists in the
// shared defaults: "authorizedFolders.v1" holds the UTF-8 JSON array of the folders (as a Base64
// text, the defaults file's form for binary data), "authorizedFolders.regularBookmarks.v1" says the
// stored bookmarks were converted once.
//
// Each store reads the stored list once, at construction. Not thread-safe: the scan session model
// uses it from the main thread.
class FolderAccessStore {
public:
    static constexpr std::string_view kFoldersKey = "authorizedFolders.v1";
    static constexpr std::string_view kRegularBookmarksKey = "authorizedFolders.regularBookmarks.v1";

    // Shows the folder panel: the prompt and message texts; the chosen folders, or nothing when the
    // user cancels.
    using FolderChooser =
        std::function<std::optional<std::vector<FileURL>>(const std::string& prompt, const std::string& message)>;

    explicit FolderAccessStore(DefaultsSuite& defaults);

    const std::vector<AuthorizedFolder>& folders() const { return folders_; }
    // Called after every assignment of the list.
    void setFoldersChanged(std::function<void()> observer) { foldersChanged_ = std::move(observer); }
    // Reads the stored list again (another store of the process changed it); the observer is called.
    void reload() { load(); }

    void chooseFolder(const FolderChooser& chooser);
    bool addFolder(const FileURL& url);
    bool replaceFolders(const std::vector<FileURL>& urls);
    void remove(const AuthorizedFolder& folder);
    void removeAll();
    std::vector<FileURL> resolvedFolderURLs() const;

    // The operating system's real path of `path` (symbolic links, "." and ".." resolved), or the
    // path standardized textually when it cannot be resolved; one trailing "/" removed.
    static std::string normalizedPath(std::string_view path);
    static std::optional<std::string> canonicalPOSIXPath(std::string_view path);
    static bool isSameOrDescendant(std::string_view candidate, std::string_view ancestor);

private:
    void load();
    void save();
    void setFolders(std::vector<AuthorizedFolder> folders);
    static std::optional<AuthorizedFolder> authorizedFolder(const FileURL& url);
    static std::optional<AuthorizedFolder> regularBookmarkFolder(const AuthorizedFolder& folder);
    static std::vector<AuthorizedFolder> collapsedFolders(const std::vector<AuthorizedFolder>& folders);
    static void sortByPath(std::vector<AuthorizedFolder>& folders);

    DefaultsSuite& defaults_;
    std::vector<AuthorizedFolder> folders_;
    std::function<void()> foldersChanged_;
};

} // namespace veradon
