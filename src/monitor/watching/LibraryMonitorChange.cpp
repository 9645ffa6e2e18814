/*
 * Merges batches of file events for a root and reduces them to the paths worth looking at again.
 * Events are kept in delivery order, and the cursor value is computed from them on demand, so
 * merging only has to join the lists correctly. Path reduction first removes repeats, then drops
 * paths lying under another listed one.
 */
#include "monitor/watching/LibraryMonitorChange.hpp"

#include <algorithm>
#include <unordered_set>

namespace veradon {
namespace {

namespace F = FileEventFlag;

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string. "/" is its
// own parent, so a loop that climbs must stop there itself.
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

LibraryMonitorChange LibraryMonitorChange::followedBy(const LibraryMonitorChange& later) const {
    LibraryMonitorChange combined = later;
    // Earlier events must go: with old id 900 and new id 3, eventID() would return 900, a number
    // from before the reset.
    if (later.resetsEventCursor) {
        combined.scope = ReconciliationScope::fullRoot;
        return combined;
    }
    combined.events = events;
    combined.events.insert(combined.events.end(), later.events.begin(), later.events.end());
    // Works because the scopes are declared from smallest to widest.
    combined.scope = std::max(scope, later.scope);
    // The later change has no reset here, so one requested by the earlier change must be carried
    // over.
    combined.resetsEventCursor = resetsEventCursor;
    if (!combined.root) combined.root = root;
    return combined;
}

std::uint64_t LibraryMonitorChange::eventID() const {
    std::uint64_t largest = 0;
    // Folder events that reconciliationPaths() skips count too, so the cursor moves past them.
    for (const auto& event : events) largest = std::max(largest, event.id);
    return largest;
}

std::vector<std::string> LibraryMonitorChange::reconciliationPaths() const {
    if (scope == ReconciliationScope::fullRoot && root) return {root->path};
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const auto& event : events) {
        std::string path;
        // A folder whose own attributes changed names nothing to look at.
        if (event.hasFlag(F::itemIsDir) &&
            !event.hasFlag(F::itemCreated | F::itemRemoved | F::itemRenamed | F::mustScanSubDirs))
            continue;
        // Nothing says whether a file or a folder was renamed, so "/lib/x" leads to a look at
        // "/lib".
        if (event.hasFlag(F::itemRenamed) && !event.hasFlag(F::itemIsFile) && !event.hasFlag(F::itemIsDir)) {
            path = parentPath(event.path);
        } else {
            path = event.path;
        }
        if (seen.insert(path).second) paths.push_back(std::move(path));
    }
    // A path is covered when one of its ancestors is listed too (checked by walking up its
    // components, so that a burst of thousands of files stays linear).
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        bool covered = false;
        // With "/lib" listed, "/lib/a/b.mov" climbs to "/lib/a" and then "/lib", and is dropped.
        // Whole components are compared, so "/lib2/c.mov" is not covered by "/lib". Looking in the
        // complete set makes the order of events irrelevant.
        for (std::string ancestor = parentPath(path); !covered && !ancestor.empty(); ancestor = parentPath(ancestor)) {
            covered = seen.contains(ancestor);
            if (ancestor == "/") break;
        }
        if (!covered) kept.push_back(path);
    }
    return kept;
}

} // namespace veradon
