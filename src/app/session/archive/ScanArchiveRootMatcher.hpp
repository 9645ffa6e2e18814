#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/archive/ScanArchiveEntry.hpp"
#include "core/archive/ScanArchiveRoot.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Finds, for the roots of an imported archive, the current folders that stand for them among the
// authorized folders, before anyone is asked.
class ScanArchiveRootMatcher {
public:
    // An authorized folder: its stored path and where its bookmark leads now.
    struct Candidate {
        std::string path;
        FileURL location;
    };
    // One required root, in archive order, with the folder found for it; none: the user is asked,
    // and the panel opens at `suggestion` when there is one.
    struct Match {
        ScanArchiveRoot root;
        std::optional<FileURL> location;
        std::optional<FileURL> suggestion = std::nullopt;
        bool operator==(const Match&) const = default;
    };

    // For each root whose id is required, in archive order: the first candidate whose normalized
    // path equals the root's normalized original path; else the only candidate whose location has
    // the last component of the original path as its name (never for an empty name, nor when two
    // or more have it), and only when that folder holds one of the root's files from
    // `filesByRoot` (a file at the entry's relative path with the entry's size and modification
    // time); else nothing, suggesting the first such namesake that holds one of the files, or else
    // the first namesake. Required ids that name no root are left out. Path and name comparisons
    // are exact text comparisons; only the namesakes' files are looked at on disk.
    static std::vector<Match> match(const std::vector<ScanArchiveRoot>& roots, const std::set<std::string>& requiredRootIDs,
                                    const std::vector<Candidate>& candidates,
                                    const std::map<std::string, std::vector<ScanArchiveEntry>>& filesByRoot);

private:
    // Whether `folder`, standing for `rootID`, holds one of `files` unchanged.
    static bool holdsAnyOf(const FileURL& folder, const std::string& rootID, const std::vector<ScanArchiveEntry>& files);
};

} // namespace veradon
