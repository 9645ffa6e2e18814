#include "app/session/archive/ScanArchiveRootMatcher.hpp"

#include "core/settings/AppSettingsSnapshot.hpp"

namespace veradon {

std::vector<ScanArchiveRootMatcher::Match> ScanArchiveRootMatcher::match(const std::vector<ScanArchiveRoot>& roots,
                                                                         const std::set<std::string>& requiredRootIDs,
                                                                         const std::vector<Candidate>& candidates) {
    std::vector<Match> matches;
    for (const auto& root : roots) {
        if (!requiredRootIDs.contains(root.id)) continue;
        Match match{root, std::nullopt};
        const std::string original = AppSettingsSnapshot::normalizedFolderPath(root.originalPath);
        for (const auto& candidate : candidates) {
            if (AppSettingsSnapshot::normalizedFolderPath(candidate.path) == original) {
                match.location = candidate.location;
                break;
            }
        }
        if (!match.location) {
            const std::string name = FileURL(root.originalPath).lastPathComponent();
            const Candidate* named = nullptr;
            int namedCount = 0;
            for (const auto& candidate : candidates) {
                if (name.empty() || candidate.location.lastPathComponent() != name) continue;
                named = &candidate;
                ++namedCount;
            }
            if (namedCount == 1) match.location = named->location;
        }
        matches.push_back(std::move(match));
    }
    return matches;
}

} // namespace veradon
