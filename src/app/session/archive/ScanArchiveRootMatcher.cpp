/*
 * Pairs each required archive root with a current folder in two steps: first by the normalized
 * stored path, then by folder name backed by evidence on disk. A path match is taken without
 * looking at the disk, while a name match needs a sample file found unchanged there. What remains
 * uncertain becomes a suggestion for the user, not a location.
 */
#include "app/session/archive/ScanArchiveRootMatcher.hpp"

#include <algorithm>

#include "core/archive/ScanArchive.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/files/handles/FileStatus.hpp"

namespace veradon {

bool ScanArchiveRootMatcher::holdsAnyOf(const FileURL& folder, const std::string& rootID,
                                        const std::vector<ScanArchiveEntry>& files) {
    // Mapping just this one root onto the folder turns each sample's relative path into a place to
    // look; the first unchanged file settles it.
    const std::map<std::string, FileURL> mapping{{rootID, folder}};
    return std::any_of(files.begin(), files.end(), [&](const ScanArchiveEntry& file) {
        const auto url = ScanArchive::mappedURL(file, mapping);
        if (!url) return false;
        try {
            const FileStatus status = FileStatus::read(url->fsPath());
            return status.isRegularFile && file.describesFile(status.size, status.modifiedAt);
        } catch (const std::exception&) {
            return false; // missing or unreadable: not one of the root's files
        }
    });
}

std::vector<ScanArchiveRootMatcher::Match> ScanArchiveRootMatcher::match(
    const std::vector<ScanArchiveRoot>& roots, const std::set<std::string>& requiredRootIDs,
    const std::vector<Candidate>& candidates, const std::map<std::string, std::vector<ScanArchiveEntry>>& filesByRoot) {
    static const std::vector<ScanArchiveEntry> kNoFiles;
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
        const std::string name = FileURL(root.originalPath).lastPathComponent();
        if (!match.location && !name.empty()) {
            const auto found = filesByRoot.find(root.id);
            // A root without samples can't be proven by any folder, so its namesakes can only be
            // suggested.
            const auto& files = found == filesByRoot.end() ? kNoFiles : found->second;
            std::vector<const Candidate*> namesakes;
            std::optional<FileURL> holding;
            for (const auto& candidate : candidates) {
                if (candidate.location.lastPathComponent() != name) continue;
                // Counting goes on after a holding folder is found, because a second namesake
                // rules out the automatic match; only the disk checks stop.
                namesakes.push_back(&candidate);
                if (!holding && holdsAnyOf(candidate.location, root.id, files)) holding = candidate.location;
            }
            // With /a/Clips and /b/Clips, where only the second holds a sample, the location stays
            // empty and /b/Clips is suggested.
            if (namesakes.size() == 1 && holding) {
                match.location = holding;
            } else if (!namesakes.empty()) {
                match.suggestion = holding ? holding : namesakes.front()->location;
            }
        }
        matches.push_back(std::move(match));
    }
    return matches;
}

} // namespace veradon
