#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/archive/ScanArchiveResult.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/settings/ResultPrecision.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class FingerprintStore;
class ScanArchiveEntryIndex;

// The result an imported scan archive brings back to the window: the archived result's files that
// are found, unchanged, where their relinked roots now lie, regrouped with the current settings,
// and a progress record that describes it.
struct ImportedScanResult {
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    std::vector<MatchGroup> groups;
    ScanProgress progress;
    // Result files left out because they lie outside the chosen folders, exact claims dropped, and
    // the other decisions (same, probable, different) left out.
    std::int64_t filesOutsideFolders = 0;
    std::int64_t droppedExactClaims = 0;
    std::int64_t droppedVisualClaims = 0;
    // The archive's matches (exact, same or probable) that could not be confirmed here, which only a
    // scan here can: the visual ones between kept files, the exact ones dropped, and those of a
    // file below the folders that was not kept (changed, missing or unreadable).
    std::int64_t unconfirmedMatches = 0;

    // (files processed, files in total): at the start, after every 128th file and after the last.
    using Progress = std::function<void(std::int64_t processed, std::int64_t total)>;

    // The archived result rebuilt against this machine; nothing when the archive carries none. A
    // file is kept when its entry (the first one of its asset id) maps to a current location below
    // one of `folders` or of the relinked roots (any other is counted in `filesOutsideFolders`)
    // where a regular file with the entry's size and modification time is; it then takes that
    // location and that file's identity, and is protected exactly when a protected folder holds it
    // there at any depth (ProtectedFolderSet; the archived flag came from the exporting machine's
    // folders). Its exact hash is the one the store holds for the file now (the import stores an
    // archived hash only once the file's content bore it out), or none. Every other problem with
    // one file drops that file. Of the decisions between kept files only exact ones stay, and only
    // when both files have the same size and the same hash here (else they count in
    // `droppedExactClaims`): a visual decision rests on fingerprints this machine did not make, so
    // it is left to the next scan here (counted in `droppedVisualClaims`) and never groups, and so
    // never offers for selection or moves, a file. Every match left out whose two files lie below
    // the folders counts in `unconfirmedMatches`. The groups are made from the exact decisions the
    // precision allows, with the keeper policy. Runs on a worker; throws only CancellationError,
    // between files.
    static std::optional<ImportedScanResult> prepare(const std::optional<ScanArchiveResult>& archived,
                                                     const ScanArchiveEntryIndex& entries,
                                                     const std::map<std::string, FileURL>& rootMappings,
                                                     const std::vector<FileURL>& folders, FingerprintStore& store,
                                                     const std::set<std::string>& protectedFolderPaths,
                                                     ResultPrecision precision, const KeeperPolicy& keeperPolicy,
                                                     const Progress& progress = {});
};

} // namespace veradon
