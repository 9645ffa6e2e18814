/*
 * Carries a batch of file events from a watched root into the database in one pass. The pass opens
 * the store, loads the root's current row, resolves its folder, expands the changed paths into
 * videos and hands everything to a single commit. Each early exit before that commit leaves the
 * cursor alone and tells the caller whether trying again makes sense. Settings are asked again
 * just before the commit, because the expansion in between reads the file system.
 */
#include "monitor/watching/IncomingFileEventIndexer.hpp"

#include <cerrno>
#include <exception>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/base/ErrorDescription.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/watching/RootPaths.hpp"
#include "monitor/watching/VideoFileClassifier.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/log/Log.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {
namespace {

using Scope = LibraryMonitorChange::ReconciliationScope;

// Throws unless the folder exists and can be read and entered.
void validateAccessibleRoot(const FileURL& root) {
    const std::string& path = root.path();
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes. Whatever made stat fail, and also
    // a path that is not a folder, is reported as ENOENT.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw FileError::fromErrno(ENOENT, path);
    if (::access(path.c_str(), R_OK | X_OK) != 0) throw FileError::fromErrno(EACCES, path);
}

// Writes the timing line on every way out.
class TimingLine {
public:
    explicit TimingLine(std::size_t events) : events_(events), start_(ProcessInfo::uptime()) {}
    ~TimingLine() {
        // The difference is in seconds and is scaled for the log: 0.25 becomes 250 ms.
        Log::info("IncomingPerformance",
                  "Filesystem batch reconciled: events=" + numbers::decimal(static_cast<std::int64_t>(events_)) +
                      " reconciliation_ms=" + numbers::fixedDecimal((ProcessInfo::uptime() - start_) * 1000.0, 6));
    }
    // A copy would log the same batch a second time when destroyed.
    TimingLine(const TimingLine&) = delete;
    TimingLine& operator=(const TimingLine&) = delete;

private:
    std::size_t events_;
    double start_;
};

} // namespace

IncomingFileEventIndexer::Result IncomingFileEventIndexer::enqueueChangedVideos(
    const LibraryMonitorChange& change, const std::filesystem::path& databaseURL,
    const std::function<AppSettingsSnapshot()>& settingsProvider, std::string_view logPrefix,
    const std::optional<std::string>& completingInitialReconciliationForVolumeID) {
    // Declared first and therefore destroyed last, so the measured time includes opening the store
    // and closing it again.
    const TimingLine timing(change.events.size());
    const std::string prefix(logPrefix);
    const auto logLine = [&](const std::string& line) { Log::error(prefix, prefix + " " + line); };

    std::unique_ptr<FingerprintStore> store;
    try {
        store = std::make_unique<FingerprintStore>(databaseURL);
    } catch (...) {
        logLine("could not open incoming-event cache: " + describeError(std::current_exception()));
        return Result::failure(true);
    }
    const AppSettingsSnapshot settings = settingsProvider();
    if (!settings.incomingMonitorEnabled) return Result::failure(false);
    // Completing a volume's initial reconciliation needs the whole root looked at; a narrower
    // change would mark it complete after seeing only some paths.
    if (completingInitialReconciliationForVolumeID && change.scope != Scope::fullRoot) return Result::failure(true);
    if (!change.root) {
        logLine("could not associate incoming events with a monitored root; cursor unchanged.");
        return Result::failure(true);
    }
    std::optional<LibraryRoot> stored;
    try {
        // The row is read afresh because the change carries a copy of the root from when it was
        // built. A root since removed, or with its monitoring switched off, makes the change moot,
        // hence no retry below.
        stored = store->libraryRoot(change.root->id);
    } catch (...) {
        logLine("could not load monitored root " + change.root->id + ": " +
                describeError(std::current_exception()));
        return Result::failure(true);
    }
    if (!stored || !stored->monitorEnabled) return Result::failure(false);
    const auto rootURL = stored->url();
    if (!rootURL) {
        logLine("could not resolve bookmark for root " + stored->path + "; cursor unchanged.");
        return Result::failure(true);
    }
    const std::string resolvedRootPath = RootPaths::normalizedDirectoryPath(rootURL->path());
    // Event paths are matched against the folder where the root resolves now, which can differ
    // from the stored path. The loaded row itself stays unaltered.
    LibraryRoot working = *stored;
    working.path = resolvedRootPath;

    try {
        // Comes before the expansion, so that a missing or locked root ends in the catch block
        // instead of reaching the commit as a covered path without videos.
        validateAccessibleRoot(*rootURL);
        std::set<std::string> seen;
        std::vector<FileURL> videos;
        std::vector<std::string> covered;
        std::vector<std::string> unread;
        for (const auto& path : change.reconciliationPaths()) {
            // A whole-root change lists one path, the root's, and the freshly resolved URL is used
            // in its place. Otherwise a path that cannot be placed under the root fails the whole
            // batch; skipping it would let the cursor move past an event nobody handled.
            std::optional<FileURL> touched =
                change.scope == Scope::fullRoot ? rootURL : RootPaths::descendantURL(path, working, rootURL);
            if (!touched) throw FileError::fromErrno(EACCES, path);
            // Recorded even when no video is found there, so the commit learns which paths were
            // looked at as well as what they held.
            covered.push_back(RootPaths::normalizedDirectoryPath(touched->path()));
            auto found = VideoFileClassifier::reconciledVideos(*touched, rootURL->path(), settings.scanHiddenFiles,
                                                               settings.scanInsideMediaBundles);
            for (auto& video : found.videos) {
                // A video found under two listed paths is passed on once, at its first appearance.
                if (seen.insert(video.path()).second) videos.push_back(std::move(video));
            }
            for (auto& folder : found.unreadPaths) unread.push_back(std::move(folder));
        }
        // If the monitor was switched off during the expansion, the result is dropped before
        // anything is written. The scan flags used above remain those of the first snapshot.
        if (!settingsProvider().incomingMonitorEnabled) return Result::failure(false);
        FingerprintStore::EventReconciliation reconciliation;
        reconciliation.videoURLs = std::move(videos);
        reconciliation.rootID = stored->id;
        reconciliation.eventID = change.eventID();
        reconciliation.detectedAt = Date::now();
        reconciliation.resolvedRootPath = resolvedRootPath;
        reconciliation.resetEventCursor = change.resetsEventCursor;
        reconciliation.coveredPaths = std::move(covered);
        reconciliation.unreadPaths = std::move(unread);
        reconciliation.completingInitialReconciliationForVolumeID = completingInitialReconciliationForVolumeID;
        return Result::success(store->commitIncomingEventReconciliation(reconciliation));
    } catch (...) {
        // Access check, expansion and commit all fail into this handler, and each counts as worth
        // retrying.
        logLine("could not reconcile root " + resolvedRootPath + "; cursor unchanged: " +
                describeError(std::current_exception()));
        return Result::failure(true);
    }
}

} // namespace veradon
