#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/matching/KeeperPolicy.hpp"
#include "core/settings/ResultPrecision.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The request for one duplicate scan: the folders to scan and the user's options. A plain value set
// by the caller; the scan pipeline only reads it.
struct ScanSession {
    std::vector<FileURL> roots;                 // the authorized folders, in the caller's order
    std::set<std::string> ignoredGroupIDs;      // groups the user has ignored leave the result
    std::set<std::string> protectedFolderPaths; // files at any depth below these folders are protected
    KeeperPolicy keeperPolicy;
    ResultPrecision resultPrecision = ResultPrecision::confident;
    bool useFingerprintCache = true;
    bool includeHiddenFiles = false;
    bool scanInsideMediaBundles = false;
    // Present and not empty: the file list of an interrupted scan. The roots are walked again all the
    // same; the listed files the walk does not find are added while they still exist.
    std::optional<std::vector<FileURL>> resumeDiscoveredURLs;

    bool operator==(const ScanSession&) const = default;
};

} // namespace veradon
