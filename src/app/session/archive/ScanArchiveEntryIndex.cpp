/*
 * Collects the locations of a fixed set of wanted asset ids while entries stream through `add`,
 * then answers lookups by id. Unwanted ids and repeats are ignored, so the first entry wins.
 */
#include "app/session/archive/ScanArchiveEntryIndex.hpp"

namespace veradon {

ScanArchiveEntryIndex::ScanArchiveEntryIndex(std::unordered_set<std::string> wantedAssetIDs)
    : wanted_(std::move(wantedAssetIDs)) {}

void ScanArchiveEntryIndex::add(const ScanArchiveEntry& entry) {
    if (!wanted_.contains(entry.asset.id) || entries_.contains(entry.asset.id)) return;
    ScanArchiveEntry location;
    location.originalPath = entry.originalPath;
    location.rootID = entry.rootID;
    location.relativePath = entry.relativePath;
    location.asset.id = entry.asset.id;
    location.fileSize = entry.fileSize;
    location.modifiedAt = entry.modifiedAt;
    entries_.emplace(entry.asset.id, std::move(location));
}

// The pointer stays valid through later `add` calls, since the map's elements never move and none
// are erased.
const ScanArchiveEntry* ScanArchiveEntryIndex::find(const std::string& assetID) const {
    const auto found = entries_.find(assetID);
    return found == entries_.end() ? nullptr : &found->second;
}

} // namespace veradon
