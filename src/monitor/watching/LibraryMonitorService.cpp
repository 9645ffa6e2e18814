/*
 * Turns a stream of file events into changes grouped by library root. Starting resolves each
 * enabled root to its present location and shares roots and handler with the stream's callback
 * through a weak pointer, so stopping cuts the callback off by releasing the shared state. The
 * callback sorts a batch into changes and posts them to the executor, which runs the handler.
 * Matching works on normalized paths on both sides, so an event reported through a symbolic link
 * still finds its root.
 */
#include "monitor/watching/LibraryMonitorService.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "monitor/watching/RootPaths.hpp"

namespace veradon {
namespace {

namespace F = FileEventFlag;
using Scope = LibraryMonitorChange::ReconciliationScope;

// The root owning the path: the one with the longest normalized path that equals it or holds it;
// the earliest among equally long ones. `rootPaths` are the roots' normalized paths.
const LibraryRoot* owner(const std::string& path, const std::vector<LibraryRoot>& roots,
                         const std::vector<std::string>& rootPaths) {
    const std::string normalized = RootPaths::normalizedDirectoryPath(path);
    const LibraryRoot* best = nullptr;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const LibraryRoot& root = roots[i];
        const std::string& rootPath = rootPaths[i];
        // The character after the prefix must be "/", so "/media/a" does not own "/media/ab/x".
        // The root "/" needs its own case because it already ends in the separator that this test
        // looks for.
        const bool owns = normalized == rootPath || rootPath == "/" ||
                          (normalized.starts_with(rootPath) && normalized.size() > rootPath.size() &&
                           normalized[rootPath.size()] == '/');
        // With roots "/m" and "/m/films", the path "/m/films/x" goes to the second, as 8 is longer
        // than 2.
        if (owns && (!best || rootPath.size() > bestLength)) {
            best = &root;
            bestLength = rootPath.size();
        }
    }
    return best;
}

} // namespace

struct LibraryMonitorService::State {
    std::vector<LibraryRoot> roots;
    ChangeHandler handler;
};

LibraryMonitorService::LibraryMonitorService(FileEventHub& hub, MainExecutor& executor)
    : hub_(hub), executor_(executor) {}

LibraryMonitorService::~LibraryMonitorService() { stop(); }

bool LibraryMonitorService::start(const std::vector<LibraryRoot>& roots, EventReplayMode replayMode,
                                  ChangeHandler handler) {
    stop();
    std::vector<LibraryRoot> resolved;
    for (const auto& root : roots) {
        if (!root.monitorEnabled) continue;
        const auto url = root.url();
        if (!url) continue;
        LibraryRoot copy = root;
        // The stored path is replaced by the resolved one, since events are matched against it and
        // the handler receives this copy.
        copy.path = RootPaths::normalizedDirectoryPath(url->path());
        resolved.push_back(std::move(copy));
    }
    if (resolved.empty()) return false;

    std::uint64_t since = kFileEventIdSinceNow;
    if (replayMode == EventReplayMode::replayStored) {
        for (const auto& root : resolved) {
            // One stream serves the roots together, so it begins at the lowest cursor: 500 and 320
            // give 320, and the first root may see older events again. Roots without a cursor do
            // not count; if none has one, the stream begins now.
            if (root.lastEventID) since = std::min(since, *root.lastEventID);
        }
    }
    std::vector<std::string> paths;
    // Taken before the roots are moved into the state below.
    for (const auto& root : resolved) paths.push_back(root.path);

    auto state = std::make_shared<State>(State{std::move(resolved), std::move(handler)});
    std::weak_ptr<State> weak = state;
    MainExecutor* executor = &executor_;
    // The callback holds no pointer to the service, only the weak state and the executor, which
    // must outlive the stream.
    auto stream = hub_.openStream(paths, since, [weak, executor](std::vector<FileEvent> events) {
        const auto current = weak.lock();
        if (!current || !current->handler) return; // stopped meanwhile: the batch is dropped
        for (auto& change : changes(events, current->roots)) {
            // The posted task owns copies of the handler and the change, so it does not depend on
            // the state still existing when it runs.
            executor->post([handler = current->handler, change = std::move(change)] { handler(change); });
        }
    });
    if (!stream) return false;
    stream_ = stream;
    state_ = std::move(state);
    return true;
}

void LibraryMonitorService::stop() {
    if (stream_) hub_.closeStream(*stream_);
    stream_.reset();
    state_.reset();
}

std::vector<LibraryMonitorChange> LibraryMonitorService::changes(const std::vector<LibraryMonitorEvent>& events,
                                                                 const std::vector<LibraryRoot>& roots) {
    if (events.empty()) return {};
    const bool dropped = std::any_of(events.begin(), events.end(), [](const LibraryMonitorEvent& e) {
        return e.hasFlag(F::userDropped | F::kernelDropped | F::eventIdsWrapped);
    });
    if (dropped) {
        const bool wrapped = std::any_of(events.begin(), events.end(),
                                         [](const LibraryMonitorEvent& e) { return e.hasFlag(F::eventIdsWrapped); });
        std::vector<LibraryMonitorChange> all;
        for (const auto& root : roots) all.push_back({root, events, Scope::fullRoot, wrapped});
        return all;
    }
    // Groups in order of their first event; events keep their order within a group.
    std::vector<std::string> rootPaths;
    // Normalized once per batch, not once per event, because resolving links asks the file system.
    for (const auto& root : roots) rootPaths.push_back(RootPaths::normalizedDirectoryPath(root.path));
    std::vector<std::pair<const LibraryRoot*, std::vector<LibraryMonitorEvent>>> groups;
    for (const auto& event : events) {
        const LibraryRoot* root = owner(event.path, roots, rootPaths);
        if (!root) continue;
        // Compared by id, so entries of the same root share one group, which keeps the entry first
        // met.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first->id == root->id; });
        if (group == groups.end()) {
            groups.emplace_back(root, std::vector<LibraryMonitorEvent>{});
            // Appending may move the vector's storage, so the iterator is fetched anew.
            group = std::prev(groups.end());
        }
        group->second.push_back(event);
    }
    std::vector<LibraryMonitorChange> result;
    for (auto& [root, grouped] : groups) {
        const auto any = [&](std::uint32_t flags) {
            return std::any_of(grouped.begin(), grouped.end(), [&](const auto& e) { return e.hasFlag(flags); });
        };
        Scope scope = Scope::changedPaths;
        // Tested from widest to narrowest: a single mount event among ten plain ones makes the
        // whole group a full-root change.
        if (any(F::rootChanged | F::mount | F::unmount)) {
            scope = Scope::fullRoot;
        } else if (any(F::mustScanSubDirs | F::itemRenamed)) {
            scope = Scope::recursivePaths;
        }
        // The events are moved out only after the flags were read. The last value is false because
        // a batch with wrapped ids has already returned above.
        result.push_back({*root, std::move(grouped), scope, false});
    }
    std::stable_sort(result.begin(), result.end(), [](const LibraryMonitorChange& a, const LibraryMonitorChange& b) {
        return (a.root ? a.root->path : std::string()) < (b.root ? b.root->path : std::string());
    });
    return result;
}

} // namespace veradon
