/*
 * Stands between the scan session model and a folder store that each source owns for itself. Reads
 * convert the store's entries to plain folders; edits go to the store first and are then
 * announced, which makes the other listed sources reload theirs. The process-wide list of sources
 * joins them: the constructor enters a source and the destructor takes it out, both without a
 * lock, so everything stays on the main thread.
 */
#include "app/session/folders/FolderStoreSource.hpp"

#include "platform/files/paths/Bookmark.hpp"

#include <algorithm>
#include <vector>

namespace veradon {

namespace {
// The sources alive in this process (main thread only).
std::vector<FolderStoreSource*>& liveSources() {
    static std::vector<FolderStoreSource*> sources;
    return sources;
}
} // namespace

FolderStoreSource::FolderStoreSource(DefaultsSuite& defaults)
    : store_(std::make_shared<FolderAccessStore>(defaults)) {
    // The list holds the plain address, so a source must stay where it was built until its
    // destructor erases it.
    liveSources().push_back(this);
}

FolderStoreSource::~FolderStoreSource() { std::erase(liveSources(), this); }

void FolderStoreSource::announceChange(const FolderAccessStore* changed) {
    // A copy: an observer may make or drop a model (and its source) while the list is walked.
    const std::vector<FolderStoreSource*> sources = liveSources();
    for (FolderStoreSource* source : sources) {
        if (source->store_.get() == changed) continue;
        if (std::find(liveSources().begin(), liveSources().end(), source) == liveSources().end()) continue;
        source->store_->reload();
    }
}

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
    // Works from the bookmark bytes in `folder` and does not look the folder up in the store, so
    // an entry that has since left the list can still resolve.
    const auto resolution = resolveBookmarkData(folder.bookmarkData);
    if (!resolution) return std::nullopt;
    return FileURL(resolution->path.string(), true);
}

bool FolderStoreSource::replaceFolders(const std::vector<FileURL>& urls) {
    // A refused edit returns before the announcement, so the other sources do not reload for it.
    if (!store_->replaceFolders(urls)) return false;
    announceChange(store_.get());
    return true;
}

bool FolderStoreSource::addFolder(const FileURL& url) {
    if (!store_->addFolder(url)) return false;
    announceChange(store_.get());
    return true;
}

void FolderStoreSource::chooseFolder(const FolderChooser& chooser) {
    // The store's panel texts, without choosing anything yet.
    std::string prompt;
    std::string message;
    // This call only collects the texts: the lambda answers as a cancelled panel would. It writes
    // to locals by reference, so the store has to call it before returning.
    store_->chooseFolder([&](const std::string& p, const std::string& m) -> std::optional<std::vector<FileURL>> {
        prompt = p;
        message = m;
        return std::nullopt;
    });
    // The answer may come after this source is gone. The callback therefore holds the store weakly
    // and does not capture `this`; without a store, or after a cancel, it does nothing.
    std::weak_ptr<FolderAccessStore> weakStore = store_;
    chooser(prompt, message, [weakStore](std::optional<std::vector<FileURL>> chosen) {
        const auto store = weakStore.lock();
        if (!store || !chosen) return;
        // The store's panel is run a second time, now answered at once with the folders already
        // chosen.
        store->chooseFolder([&](const std::string&, const std::string&) { return chosen; });
        announceChange(store.get());
    });
}

void FolderStoreSource::remove(const Folder& folder) {
    for (const auto& stored : store_->folders()) {
        if (stored.id.text() == folder.id) {
            // `stored` may refer into the list that the removal edits, so the entry is copied
            // first and the loop is left right after. An id that is not in the list changes
            // nothing and announces nothing.
            const AuthorizedFolder copy = stored;
            store_->remove(copy);
            announceChange(store_.get());
            return;
        }
    }
}

void FolderStoreSource::removeAll() {
    store_->removeAll();
    announceChange(store_.get());
}

} // namespace veradon
