#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace veradon {

// A folder the results screen offers to move as a whole; identified by `folderPath`.
struct FolderCleanupCandidate {
    std::string folderPath;                 // normalized folder path
    std::set<std::string> selectedAssetIDs; // selected scanned videos counted for the folder
    std::int64_t knownVideoCount = 0;
    std::int64_t selectedKnownVideoCount = 0;
    std::int64_t selectedBytes = 0;
    bool isAuthorizedRoot = false;          // the folder is one of the scan roots
    // The folder lies below one of the scan roots. Moving a folder moves everything in it, also the
    // files the scan never saw, so only folders inside an authorized root may move whole.
    bool isInsideAuthorizedRoot = false;

    const std::string& id() const { return folderPath; }

    bool hasAllKnownVideosSelected() const { return knownVideoCount > 0 && knownVideoCount == selectedKnownVideoCount; }
    // All known videos selected, inside a scan root and not a scan root itself.
    bool canTrashWholeFolder() const { return hasAllKnownVideosSelected() && !isAuthorizedRoot && isInsideAuthorizedRoot; }
    // The last path component of the folder.
    std::string displayName() const;

    bool operator==(const FolderCleanupCandidate&) const = default;
};

} // namespace veradon
