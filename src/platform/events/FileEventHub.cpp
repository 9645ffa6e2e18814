/*
 * Turns raw inotify events into batches of file events for streams. Opening a stream finds or
 * makes a recorder for each root, whose walk sets watches and registers roles under their
 * descriptors. Reading the inotify descriptor looks those roles up, adjusts the watches, and emits
 * events into the journal and the pending lists of interested streams; delivery later hands those
 * lists to the handlers. Roles, journal entries, moves and streams hold plain pointers to
 * recorders owned by `recorders_`, so a recorder has to leave all of them before it is freed.
 * Nothing is locked.
 */
#include "platform/events/FileEventHub.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <fts.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Uuid.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "FileEvents";

// Folders of a tree: everything that changes what a folder holds, and the folder's own end.
constexpr std::uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK |
                                    IN_MASK_ADD;
// Folders above a root: only what can take the root away.
constexpr std::uint32_t kAncestorMask = IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_MASK_ADD;

// Unwinds a walk that is only partly done, leaving the reaction to the catcher: `recorder()` gives
// the new root up, while `handle()` keeps the recorder and logs the gap.
struct WatchLimitReached : std::runtime_error {
    WatchLimitReached() : std::runtime_error("inotify watch limit reached") {}
};

struct FtsCloser {
    void operator()(FTS* fts) const { ::fts_close(fts); }
};

// The character after the prefix must be a slash: "/a/bc" starts with "/a/b" but has 'c' at index
// 4, so it is not inside. A folder counts as inside itself.
bool isInside(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.starts_with('/');
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

// Device and inode identify the folder that was watched, so that another folder later found at the
// same path is not mistaken for it. `treeWatches` has an entry for the root itself as long as the
// root is watched.
struct FileEventHub::Recorder {
    std::string root;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t recordingStart = 0; // ids after this one are recorded
    bool rootLost = false;            // the root was deleted, moved or unmounted
    std::map<std::string, int> treeWatches; // folder path -> watch
};

// What one watch means to one recorder. inotify gives the same descriptor for the same folder
// within an instance, so a folder lying in two watched trees, or in one tree and above another
// root, has one descriptor with several roles.
struct FileEventHub::Role {
    Recorder* recorder = nullptr;
    bool ancestor = false;
    std::string folder; // the watched folder
    std::string child;  // for an ancestor: the name on the way to the root
};

// `firstPendingAt` is set while `pending` holds events and empty otherwise; the delivery time is
// computed from it alone.
struct FileEventHub::Stream {
    Handler handler;
    std::vector<Recorder*> recorders;
    std::vector<FileEvent> pending;
    std::optional<Clock::time_point> firstPendingAt;
};

FileEventHub::FileEventHub() : FileEventHub(Options{}) {}

FileEventHub::FileEventHub(Options options) : options_(options), historyID_(Uuid::random().text()) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
}

FileEventHub::~FileEventHub() {
    if (fd_ >= 0) ::close(fd_);
}

// Watches already set inside a newly excluded folder stay, but `handle()` checks the exclusion
// again for each named item, so their events are dropped as well.
void FileEventHub::setExcludedFolders(std::vector<std::string> folders) { excluded_ = std::move(folders); }

bool FileEventHub::isExcluded(const std::string& path) const {
    return std::any_of(excluded_.begin(), excluded_.end(), [&](const std::string& e) { return isInside(path, e); });
}

// Repeated walks over the same folder reach this with the same role, so duplicates are filtered
// out; a second copy would make `handle()` emit each event twice.
void FileEventHub::addRole(int wd, Role role) {
    auto& roles = roles_[wd];
    const bool known = std::any_of(roles.begin(), roles.end(), [&](const Role& r) {
        return r.recorder == role.recorder && r.ancestor == role.ancestor && r.folder == role.folder;
    });
    if (!known) roles.push_back(std::move(role));
}

// The entry is erased at once, so the IN_IGNORED that the kernel queues for the removed watch
// finds no roles and is passed over.
void FileEventHub::dropWatchIfUnused(int wd) {
    const auto it = roles_.find(wd);
    if (it == roles_.end() || !it->second.empty()) return;
    ::inotify_rm_watch(fd_, wd);
    roles_.erase(it);
}

// Adds watches for the folder and all folders below it that are not excluded and can be watched.
// Symbolic links are not followed, and FTS_NOCHDIR keeps the walk from changing the process's
// working directory.
void FileEventHub::watchTree(Recorder& recorder, const std::string& folder) {
    // fts_open takes non-const character pointers, hence the local copy.
    std::string start = folder;
    char* arguments[] = {start.data(), nullptr};
    std::unique_ptr<FTS, FtsCloser> fts{::fts_open(arguments, FTS_PHYSICAL | FTS_NOCHDIR | FTS_NOSTAT, nullptr)};
    if (!fts) return;
    while (FTSENT* entry = ::fts_read(fts.get())) {
        if (entry->fts_info == FTS_DNR) {
            Log::info(kLogCategory, std::string("Not watching unreadable folder ") + entry->fts_path + ": " +
                                        std::strerror(entry->fts_errno));
            continue;
        }
        // FTS_D is the visit before a folder's children, so the watch is in place before the
        // children are listed. A subfolder made in between shows up in the listing, as an event,
        // or both. Files and the second visit after the children are ignored.
        if (entry->fts_info != FTS_D) continue;
        const std::string path(entry->fts_path, entry->fts_pathlen);
        if (isExcluded(path)) {
            ::fts_set(fts.get(), entry, FTS_SKIP);
            continue;
        }
        // IN_MASK_ADD in the mask matters when the folder already has a watch: without it this
        // call would replace the existing mask, for instance dropping what another recorder's role
        // depends on.
        const int wd = ::inotify_add_watch(fd_, path.c_str(), kTreeMask);
        if (wd < 0) {
            if (errno == ENOSPC) throw WatchLimitReached();
            // Gone meanwhile, or not readable: nothing to watch there.
            ::fts_set(fts.get(), entry, FTS_SKIP);
            continue;
        }
        addRole(wd, Role{&recorder, false, path, {}});
        recorder.treeWatches[path] = wd;
    }
}

// For the root "/home/u" this watches "/" with child "home", then "/home" with child "u"; position
// then becomes 8, past the length of 7, and the loop ends. The root "/" has no folder above it, so
// the loop never runs. Folders that cannot be watched are passed over unless the limit is reached.
void FileEventHub::watchAncestors(Recorder& recorder) {
    std::string folder = "/";
    std::size_t position = 1;
    while (position < recorder.root.size()) {
        const std::size_t end = std::min(recorder.root.find('/', position), recorder.root.size());
        const std::string child = recorder.root.substr(position, end - position);
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kAncestorMask);
        if (wd < 0 && errno == ENOSPC) throw WatchLimitReached();
        if (wd >= 0) addRole(wd, Role{&recorder, true, folder, child});
        folder = joined(folder, child);
        position = end + 1;
    }
}

void FileEventHub::dropTreeRoles(Recorder& recorder, const std::string& folder) {
    for (auto it = recorder.treeWatches.begin(); it != recorder.treeWatches.end();) {
        if (!isInside(it->first, folder)) {
            ++it;
            continue;
        }
        const int wd = it->second;
        auto& roles = roles_[wd];
        // The comparison reads the folder from the map node, so the roles must go before the node
        // is erased. Roles of other recorders on the same descriptor remain and keep the watch
        // alive.
        std::erase_if(roles, [&](const Role& r) { return r.recorder == &recorder && !r.ancestor && r.folder == it->first; });
        it = recorder.treeWatches.erase(it);
        dropWatchIfUnused(wd);
    }
}

void FileEventHub::dropRolesOf(Recorder& recorder) {
    // Descriptors are collected first because `dropWatchIfUnused()` erases from `roles_`, which
    // would invalidate the iterator of the loop running over it.
    std::vector<int> touched;
    for (auto& [wd, roles] : roles_) {
        if (std::erase_if(roles, [&](const Role& r) { return r.recorder == &recorder; }) > 0) touched.push_back(wd);
    }
    for (const int wd : touched) dropWatchIfUnused(wd);
    recorder.treeWatches.clear();
}

// inotify watches follow the folder rather than its name, so after a move inside the tree only the
// stored paths change. Moving "/w/a" to "/w/b" turns "/w/a/sub" into "/w/b" plus "/sub", with its
// descriptor kept.
void FileEventHub::repathTree(Recorder& recorder, const std::string& from, const std::string& to) {
    // Renamed entries are gathered apart so that the loop does not run over entries it has just
    // added.
    std::map<std::string, int> moved;
    for (auto it = recorder.treeWatches.begin(); it != recorder.treeWatches.end();) {
        if (!isInside(it->first, from)) {
            ++it;
            continue;
        }
        const std::string newPath = to + it->first.substr(from.size());
        for (auto& role : roles_[it->second]) {
            if (role.recorder == &recorder && !role.ancestor && role.folder == it->first) role.folder = newPath;
        }
        moved[newPath] = it->second;
        it = recorder.treeWatches.erase(it);
    }
    recorder.treeWatches.merge(moved);
}

// Removes every reference to the recorder before freeing it. Streams that used it stay open, with
// the events they already hold, but get nothing more from this root.
void FileEventHub::discard(Recorder* recorder) {
    dropRolesOf(*recorder);
    for (auto& [id, stream] : streams_) std::erase(stream->recorders, recorder);
    for (auto& entry : journal_) {
        // The entries keep their place in the journal but lose their owner; otherwise a later
        // recorder allocated at the same address would replay them as its own.
        if (entry.first == recorder) entry.first = nullptr;
    }
    std::erase_if(moves_, [&](const auto& entry) { return entry.first.second == recorder; });
    const std::string root = recorder->root; // the key must outlive the node it names
    recorders_.erase(root);
}

// Returns the recorder already kept for the root if it still stands for the same folder, or builds
// a new one. A replaced folder has a different device or inode, so its old recorder is discarded
// and recording starts afresh.
FileEventHub::Recorder* FileEventHub::recorder(const std::string& root, std::string* failure) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (failure) *failure = root + " is no folder that can be watched";
        return nullptr;
    }
    if (const auto it = recorders_.find(root); it != recorders_.end()) {
        Recorder* existing = it->second.get();
        const bool same = !existing->rootLost && existing->device == info.st_dev && existing->inode == info.st_ino &&
                          existing->treeWatches.contains(root);
        if (same) return existing;
        discard(existing);
    }
    auto made = std::make_unique<Recorder>();
    made->root = root;
    made->device = info.st_dev;
    made->inode = info.st_ino;
    // With the counter at 40, this recorder covers ids from 41 on: a stream since 40 can be
    // replayed, one since 39 needs a full scan.
    made->recordingStart = counter_;
    try {
        watchTree(*made, root);
        watchAncestors(*made);
    } catch (const WatchLimitReached&) {
        // The roles already added point at `made`, which is freed on return, so they have to be
        // dropped first. The same holds for the next failure below.
        dropRolesOf(*made);
        Log::error(kLogCategory, "Cannot watch " + root +
                                     ": the inotify watch limit is reached; raise the sysctl fs.inotify.max_user_watches");
        if (failure) *failure = "the inotify watch limit (fs.inotify.max_user_watches) is reached";
        return nullptr;
    }
    // The walk reports no error for a root that is excluded or cannot be watched; the missing
    // entry is how that shows.
    if (!made->treeWatches.contains(root)) {
        dropRolesOf(*made);
        if (failure) *failure = root + " cannot be watched";
        return nullptr;
    }
    Recorder* result = made.get();
    recorders_[root] = std::move(made);
    return result;
}

std::optional<FileEventHub::StreamID> FileEventHub::openStream(const std::vector<std::string>& roots,
                                                               std::uint64_t sinceID, Handler handler,
                                                               std::string* failure) {
    auto stream = std::make_unique<Stream>();
    stream->handler = std::move(handler);
    for (const auto& root : roots) {
        Recorder* made = recorder(root, failure);
        if (!made) return std::nullopt;
        // A root listed twice yields the same recorder, which is held once so that its history is
        // not replayed twice.
        if (std::find(stream->recorders.begin(), stream->recorders.end(), made) == stream->recorders.end())
            stream->recorders.push_back(made);
    }
    if (sinceID != kFileEventIdSinceNow) {
        for (Recorder* r : stream->recorders) {
            // If ids through 10 were trimmed, a stream since 10 misses nothing, while one since 9
            // would lack event 10 and gets the scan request instead.
            if (sinceID < r->recordingStart || sinceID < trimmedThrough_) {
                // The history does not reach back that far: the whole root must be looked at.
                stream->pending.push_back(
                    {r->root, ++counter_, FileEventFlag::mustScanSubDirs | FileEventFlag::userDropped});
                continue;
            }
            for (const auto& [owner, event] : journal_) {
                if (owner == r && event.id > sinceID) stream->pending.push_back(event);
            }
        }
        // Replay was gathered root by root, so ids from different roots must be merged back into
        // order.
        std::stable_sort(stream->pending.begin(), stream->pending.end(),
                         [](const FileEvent& a, const FileEvent& b) { return a.id < b.id; });
        // Backdating by the latency makes the replay due at once; the handler still runs only at
        // the next `deliverDue()`.
        if (!stream->pending.empty()) stream->firstPendingAt = Clock::now() - options_.latency;
    }
    const StreamID id = nextStream_++;
    streams_[id] = std::move(stream);
    return id;
}

void FileEventHub::closeStream(StreamID stream) { streams_.erase(stream); }

void FileEventHub::releaseRecordersExcept(const std::set<std::string>& roots) {
    // Collected first, since `discard()` erases from the map being looped over.
    std::vector<Recorder*> unused;
    for (const auto& [root, recorder] : recorders_) {
        if (roots.contains(root)) continue;
        const bool streamed = std::any_of(streams_.begin(), streams_.end(), [&](const auto& stream) {
            const auto& held = stream.second->recorders;
            return std::find(held.begin(), held.end(), recorder.get()) != held.end();
        });
        if (!streamed) unused.push_back(recorder.get());
    }
    for (Recorder* recorder : unused) discard(recorder);
}

// Without an id the event carries 0 and stays out of the journal, so it reaches only the streams
// open now and is never replayed.
void FileEventHub::emit(Recorder& recorder, std::string path, std::uint32_t flags, bool withID) {
    FileEvent event{std::move(path), withID ? ++counter_ : 0, flags};
    if (withID) {
        journal_.emplace_back(&recorder, event);
        // Trimming starts at the oldest entry, and ids grow along the journal, so the last id
        // removed is the largest one lost.
        while (journal_.size() > options_.journalCapacity) {
            trimmedThrough_ = journal_.front().second.id;
            journal_.pop_front();
        }
    }
    const auto now = Clock::now();
    for (auto& [id, stream] : streams_) {
        if (std::find(stream->recorders.begin(), stream->recorders.end(), &recorder) == stream->recorders.end()) continue;
        stream->pending.push_back(event);
        // Only the first event sets the time. Later events join the batch without postponing it,
        // so steady activity cannot hold delivery back.
        if (!stream->firstPendingAt) stream->firstPendingAt = now;
    }
}

void FileEventHub::handle(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name) {
    // Must come before the role lookup: an overflow event has descriptor -1, belongs to no watch
    // and would be dropped there.
    if (mask & IN_Q_OVERFLOW) {
        for (auto& [root, recorder] : recorders_) {
            emit(*recorder, recorder->root, FileEventFlag::kernelDropped | FileEventFlag::mustScanSubDirs);
            // Folders created while events were dropped are not watched yet: walk the tree again
            // (watching a folder twice changes nothing).
            try {
                if (!recorder->rootLost) watchTree(*recorder, recorder->root);
            } catch (const WatchLimitReached&) {
                Log::error(kLogCategory, "Cannot watch all of " + recorder->root +
                                             ": the inotify watch limit is reached; raise the sysctl "
                                             "fs.inotify.max_user_watches");
            }
        }
        return;
    }
    const auto found = roles_.find(wd);
    if (found == roles_.end()) return;
    // The kernel has already removed this watch, so only the bookkeeping is left to clear.
    if (mask & IN_IGNORED) {
        for (const auto& role : found->second) {
            if (role.ancestor) continue;
            const auto watch = role.recorder->treeWatches.find(role.folder);
            // The path may have been watched again under a new descriptor before this event was
            // read; comparing descriptors keeps the newer entry.
            if (watch != role.recorder->treeWatches.end() && watch->second == wd) role.recorder->treeWatches.erase(watch);
        }
        roles_.erase(found);
        return;
    }
    const std::vector<Role> roles = found->second; // handling may add or drop watches
    for (const auto& role : roles) {
        Recorder& recorder = *role.recorder;
        if (role.ancestor) {
            const bool childGone = (mask & (IN_MOVED_FROM | IN_DELETE)) && name == role.child;
            // One lost root can be noticed through several watches, so `rootLost` limits the
            // report to one. It also makes the next `openStream()` build a new recorder for the
            // path.
            if ((childGone || (mask & (IN_MOVE_SELF | IN_DELETE_SELF))) && !recorder.rootLost) {
                recorder.rootLost = true;
                emit(recorder, recorder.root, FileEventFlag::rootChanged, false);
            }
            continue;
        }
        if (mask & IN_UNMOUNT) {
            if (!recorder.rootLost) {
                recorder.rootLost = true;
                emit(recorder, recorder.root, FileEventFlag::unmount);
            }
            continue;
        }
        // For a folder below the root nothing is emitted here, because the watch on its parent
        // reports the same change with the item's name.
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (role.folder == recorder.root && !recorder.rootLost) {
                recorder.rootLost = true;
                emit(recorder, recorder.root, FileEventFlag::rootChanged, false);
            }
            continue;
        }
        // An event without a name concerns the watched folder itself, such as a change of its
        // attributes; for a subfolder the parent's watch reports it by name.
        if (name.empty()) continue;
        const std::string path = joined(role.folder, name);
        if (isExcluded(path)) continue;
        const bool isDir = (mask & IN_ISDIR) != 0;
        std::uint32_t type = isDir ? FileEventFlag::itemIsDir : FileEventFlag::itemIsFile;
        // inotify marks folders but not symbolic links, so the item is looked up. After a removal
        // or a move away the name no longer leads to it, and the type stays that of a file.
        if (!isDir && (mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB))) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) type = FileEventFlag::itemIsSymlink;
        }
        try {
            if (mask & IN_CREATE) {
                emit(recorder, path, FileEventFlag::itemCreated | type);
                if (isDir) watchTree(recorder, path);
            } else if (mask & IN_DELETE) {
                emit(recorder, path, FileEventFlag::itemRemoved | type);
            } else if (mask & IN_MOVED_FROM) {
                emit(recorder, path, FileEventFlag::itemRenamed | type);
                // Both halves of a move carry the same cookie. The old path waits here for the
                // matching IN_MOVED_TO; the recorder is part of the key because one move can
                // concern several roots.
                if (isDir) moves_[{cookie, &recorder}] = path;
            } else if (mask & IN_MOVED_TO) {
                emit(recorder, path, FileEventFlag::itemRenamed | type);
                if (!isDir) continue;
                const auto move = moves_.find({cookie, &recorder});
                if (move != moves_.end()) {
                    repathTree(recorder, move->second, path);
                    moves_.erase(move);
                } else {
                    watchTree(recorder, path); // moved in from elsewhere
                }
            } else if (mask & IN_CLOSE_WRITE) {
                emit(recorder, path, FileEventFlag::itemModified | FileEventFlag::itemIsFile);
            } else if (mask & IN_ATTRIB) {
                emit(recorder, path, FileEventFlag::itemInodeMetaMod | type);
            }
        } catch (const WatchLimitReached&) {
            Log::error(kLogCategory, "Cannot watch " + path +
                                         ": the inotify watch limit is reached; raise the sysctl fs.inotify.max_user_watches");
            // Some folders below this path may be unwatched, so streams are told to scan it
            // themselves.
            emit(recorder, path, FileEventFlag::mustScanSubDirs | FileEventFlag::itemIsDir);
        }
    }
}

// Drains the non-blocking descriptor until a read returns nothing, then settles the moves that
// found no arrival.
void FileEventHub::readAvailable() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count <= 0) break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            // The kernel pads the name with null bytes and counts them in `len`. Building from the
            // pointer stops at the first null, while the step uses the full length: a 16-byte
            // header with "a.txt" padded to 16 advances by 32.
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            handle(event->wd, event->mask, event->cookie, name);
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    // A folder moved away with no arrival in the same read left the trees: stop watching it.
    for (auto& [key, from] : moves_) dropTreeRoles(*key.second, from);
    moves_.clear();
}

std::optional<FileEventHub::Clock::time_point> FileEventHub::nextDeliveryTime() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, stream] : streams_) {
        if (!stream->firstPendingAt) continue;
        const auto due = *stream->firstPendingAt + options_.latency;
        if (!next || due < *next) next = due;
    }
    return next;
}

void FileEventHub::deliverDue(Clock::time_point now) {
    // Handlers may open or close streams, so the loop runs over copied ids and looks each one up
    // again instead of keeping an iterator into the map.
    std::vector<StreamID> ids;
    for (const auto& [id, stream] : streams_) ids.push_back(id);
    for (const StreamID id : ids) {
        const auto it = streams_.find(id);
        if (it == streams_.end()) continue;
        Stream& stream = *it->second;
        if (!stream.firstPendingAt || *stream.firstPendingAt + options_.latency > now) continue;
        // The batch is taken out and the time reset before the handler runs, so events emitted
        // from then on start a new batch. The stream is not touched after the call, as it may be
        // gone.
        std::vector<FileEvent> events = std::move(stream.pending);
        stream.pending.clear();
        stream.firstPendingAt.reset();
        Handler handler = stream.handler; // the handler may close its own stream
        handler(std::move(events));
    }
}

void FileEventHub::pump(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    for (;;) {
        auto now = Clock::now();
        // Delivery comes before the deadline check, so a duration of zero still hands out what is
        // due, though it reads nothing new.
        deliverDue(now);
        if (now >= deadline) return;
        auto wakeAt = deadline;
        if (const auto next = nextDeliveryTime(); next && *next < wakeAt) wakeAt = *next;
        // Rounded up because poll counts whole milliseconds: 0.4 ms rounded down would be 0, and
        // the loop would spin until the batch was due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wakeAt - now, Clock::duration::zero()));
        pollfd descriptor{fd_, POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(wait.count())) > 0) readAvailable();
    }
}

} // namespace veradon
