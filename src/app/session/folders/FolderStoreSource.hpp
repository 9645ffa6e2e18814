#pragma once

#include <memory>

#include "app/fileops/access/FolderAccessStore.hpp"
#include "app/session/folders/AuthorizedFolderSource.hpp"

namespace veradon {

class DefaultsSuite;

// The application's authorized folders for the scan session model: the folder store of the shared
// defaults suite, its folders shown with their ids as upper-case UUID texts. The store's folder
// panel is answered asynchronously: the panel is shown with the store's own texts and the chosen
// folders are handed to the store when the answer comes.
//
// Every model of the process has its own source; a change made through one makes every other
// source of the process read the stored list again (their observers are called), so all windows and
// the settings window show the same folders.
//
// Threading: main thread only, like the store.
class FolderStoreSource final : public AuthorizedFolderSource {
public:
    explicit FolderStoreSource(DefaultsSuite& defaults);
    ~FolderStoreSource() override;
    FolderStoreSource(const FolderStoreSource&) = delete;
    FolderStoreSource& operator=(const FolderStoreSource&) = delete;

    std::vector<Folder> folders() const override;
    void setFoldersChanged(std::function<void()> observer) override;
    std::vector<FileURL> resolvedFolderURLs() const override;
    std::optional<FileURL> resolvedURL(const Folder& folder) const override;
    bool replaceFolders(const std::vector<FileURL>& urls) override;
    bool addFolder(const FileURL& url) override;
    void chooseFolder(const FolderChooser& chooser) override;
    void remove(const Folder& folder) override;
    void removeAll() override;

    FolderAccessStore& store() { return *store_; }

private:
    // Every source of the process but the one of `changed` reads the stored list again.
    static void announceChange(const FolderAccessStore* changed);

    std::shared_ptr<FolderAccessStore> store_;
};

} // namespace veradon
