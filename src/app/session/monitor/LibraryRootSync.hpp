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
// every root's watch flag is recomputed from its monitoring choice and index date. Roots whose
// folder is no longer authorized are left alone.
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
};

} // namespace veradon
