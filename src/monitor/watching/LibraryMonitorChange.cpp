#include "monitor/watching/LibraryMonitorChange.hpp"

#include <algorithm>

namespace veradon {
namespace {

namespace F = FileEventFlag;

bool isInside(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path.starts_with('/');
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string parentPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

bool LibraryMonitorChange::requiresStreamRestart() const {
    return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.hasFlag(F::rootChanged); });
}

std::uint64_t LibraryMonitorChange::eventID() const {
    std::uint64_t largest = 0;
    for (const auto& event : events) largest = std::max(largest, event.id);
    return largest;
}

std::vector<std::string> LibraryMonitorChange::reconciliationPaths() const {
    if (scope == ReconciliationScope::fullRoot && root) return {root->path};
    std::vector<std::string> paths;
    for (const auto& event : events) {
        std::string path;
        // A folder whose own attributes changed names nothing to look at.
        if (event.hasFlag(F::itemIsDir) &&
            !event.hasFlag(F::itemCreated | F::itemRemoved | F::itemRenamed | F::mustScanSubDirs))
            continue;
        if (event.hasFlag(F::itemRenamed) && !event.hasFlag(F::itemIsFile) && !event.hasFlag(F::itemIsDir)) {
            path = parentPath(event.path);
        } else {
            path = event.path;
        }
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    }
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        const bool covered = std::any_of(paths.begin(), paths.end(), [&](const std::string& other) {
            return &other != &path && isInside(path, other);
        });
        if (!covered) kept.push_back(path);
    }
    return kept;
}

} // namespace veradon
