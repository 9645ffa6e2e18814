#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/archive/ScanArchiveRoot.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// Finds, for the roots of an imported archive, the current folders that stand for them among the
// authorized folders, before anyone is asked. Pure value code.
class ScanArchiveRootMatcher {
public:
    // An authorized folder: its stored path and where its bookmark leads now.
    struct Candidate {
        std::string path;
        FileURL location;
    };
    // One required root, in archive order, with the folder found for it; none: the user is asked.
    struct Match {
        ScanArchiveRoot root;
        std::optional<FileURL> location;
        bool operator==(const Match&) const = default;
    };

    // For each root whose id is required, in archive order: the first candidate whose normalized
    // path equals the root's normalized original path; else the only candidate whose location has
    // the last component of the original path as its name (never for an empty name, nor when two
    // or more have it); else nothing. Required ids that name no root are left out. Comparisons are
    // exact text comparisons.
    static std::vector<Match> match(const std::vector<ScanArchiveRoot>& roots, const std::set<std::string>& requiredRootIDs,
                                    const std::vector<Candidate>& candidates);
};

} // namespace veradon
