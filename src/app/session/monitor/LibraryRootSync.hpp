#pragma once

#include <optional>
#include <vector>

#include "app/session/folders/AuthorizedFolderSource.hpp"
#include "core/model/library/LibraryRoot.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

class FingerprintStore;

// Keeps the database's library roots in step with the authorized folders: every folder is upserted
// as a root at the path its bookmark leads to now (an existing root keeps its id, flags and cursor;
// a folder renamed beside its old name is the root the agent moved there), and while the monitor is enabled
// every root's watch flag is recomputed from its monitoring choice and index date. The roots of
// folders that leave the list stop being watched; their rows stay.
class LibraryRootSync {
public:
    // The root written for `folder`: `existing` is the stored root with the same normalized path.
    static LibraryRoot libraryRoot(const AuthorizedFolderSource::Folder& folder, const LibraryRoot* existing,
                                   const std::optional<Date>& lastIndexedAt);

    // Upserts the folders in order, runs the monitoring statement when `monitorEnabled`, and returns
    // the roots read back. Throws the store's error at the first failing step; roots written before
    // stay written.
    static std::vector<LibraryRoot> sync(FingerprintStore& store,
                                         const std::vector<AuthorizedFolderSource::Folder>& folders,
                                         const std::optional<Date>& lastIndexedAt, bool monitorEnabled);

    // The roots of the folders in `previous` that are not in `current` (by id or normalized path)
    // stop being watched (FingerprintStore::stopWatchingLibraryRoot): a forgotten folder is watched
    // again only once it is added and indexed anew. Throws the store's error.
    static void forget(FingerprintStore& store, const std::vector<AuthorizedFolderSource::Folder>& previous,
                       const std::vector<AuthorizedFolderSource::Folder>& current);
};

} // namespace veradon
