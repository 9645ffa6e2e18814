/*
 * Presents a FolderAccessStore as an AuthorizedFolderSource: most calls pass straight through, and
 * stored entries are converted to Folder values that carry their id as text. Choosing takes two
 * passes over the store, because the store wants its answer as a return value while the chooser
 * delivers it through a callback.
 */
#include "app/session/FolderStoreSource.hpp"

#include "platform/files/Bookmark.hpp"

namespace veradon {

FolderStoreSource::FolderStoreSource(DefaultsSuite& defaults)
    : store_(std::make_shared<FolderAccessStore>(defaults)) {}

std::vector<AuthorizedFolderSource::Folder> FolderStoreSource::folders() const {
    std::vector<Folder> list;
    list.reserve(store_->folders().size());
    for (const auto& folder : store_->folders()) {
        list.push_back({folder.id.text(), folder.bookmarkData, folder.displayName, folder.path});
    }
    return list;
}

void FolderStoreSource::setFoldersChanged(std::function<void()> observer) {
    store_->setFoldersChanged(std::move(observer));
}

std::vector<FileURL> FolderStoreSource::resolvedFolderURLs() const { return store_->resolvedFolderURLs(); }

std::optional<FileURL> FolderStoreSource::resolvedURL(const Folder& folder) const {
    const auto resolution = resolveBookmarkData(folder.bookmarkData);
    // A bookmark that does not resolve gives no URL; the stored path is not used in its place.
    if (!resolution) return std::nullopt;
    return FileURL(resolution->path.string(), true);
}

bool FolderStoreSource::replaceFolders(const std::vector<FileURL>& urls) { return store_->replaceFolders(urls); }

bool FolderStoreSource::addFolder(const FileURL& url) { return store_->addFolder(url); }

void FolderStoreSource::chooseFolder(const FolderChooser& chooser) {
    // The store's panel texts, without choosing anything yet.
    std::string prompt;
    std::string message;
    // The lambda writes to locals by reference, so the store has to call it before chooseFolder
    // returns.
    store_->chooseFolder([&](const std::string& p, const std::string& m) -> std::optional<std::vector<FileURL>> {
        prompt = p;
        message = m;
        return std::nullopt;
    });
    // Held weakly so that an open panel does not prolong the store's life; an answer that comes
    // after its end is dropped.
    std::weak_ptr<FolderAccessStore> weakStore = store_;
    chooser(prompt, message, [weakStore](std::optional<std::vector<FileURL>> chosen) {
        const auto store = weakStore.lock();
        if (!store || !chosen) return;
        // Second pass: the store asks again and gets the ready answer at once.
        store->chooseFolder([&](const std::string&, const std::string&) { return chosen; });
    });
}

void FolderStoreSource::remove(const Folder& folder) {
    for (const auto& stored : store_->folders()) {
        if (stored.id.text() == folder.id) {
            // Removing may change the list being walked, so the entry is copied first and the loop
            // is left right after.
            const AuthorizedFolder copy = stored;
            store_->remove(copy);
            return;
        }
    }
}

void FolderStoreSource::removeAll() { store_->removeAll(); }

} // namespace veradon
