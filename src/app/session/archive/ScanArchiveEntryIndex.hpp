#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/archive/ScanArchiveEntry.hpp"

namespace veradon {

// Where the archive's entries put the files of the archived result: the first entry of each wanted
// asset id, in archive order, reduced to its location (original path, root id, relative path and
// the asset's id) and the size and modification time of the file it was exported from. Filled while the entries stream past, so only the result's files are kept.
//
// Threading: one thread at a time.
class ScanArchiveEntryIndex {
public:
    explicit ScanArchiveEntryIndex(std::unordered_set<std::string> wantedAssetIDs);

    // Keeps the entry's location when its asset id is wanted and not yet indexed.
    void add(const ScanArchiveEntry& entry);
    // The indexed entry of an asset id, or nullptr.
    const ScanArchiveEntry* find(const std::string& assetID) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_set<std::string> wanted_;
    std::unordered_map<std::string, ScanArchiveEntry> entries_;
};

} // namespace veradon
