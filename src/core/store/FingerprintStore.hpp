#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingFileIdentity.hpp"
#include "core/incoming/IncomingProcessingState.hpp"
#include "core/incoming/IncomingQueueItem.hpp"
#include "core/incoming/IncomingReviewRequest.hpp"
#include "core/model/library/LibraryFileState.hpp"
#include "core/model/library/LibraryFileStatus.hpp"
#include "core/model/library/LibraryRoot.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/incoming/MonitorCommand.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/incoming/MonitorStatus.hpp"
#include "core/archive/ScanArchive.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/model/progress/ScanPhase.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/store/MetadataCacheEntry.hpp"
#include "core/store/RecoverableScanRun.hpp"
#include "core/store/ScanItemStage.hpp"
#include "core/store/ScanRunStatus.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class LibraryRootPaths;
class PreparedReads;
class ReadingConnections;

// The durable state of both programs in one SQLite file, "fingerprints.sqlite": the fingerprint
// cache, the library roots, scan runs and the tables the agent shares with the application.
// Opening migrates the file to the current schema (user version 9).
//
// The implementation is spread over several files by concern (FingerprintStore.cpp: opening,
// migration and the shared helpers; FingerprintStoreCache.cpp, FingerprintStoreRoots.cpp,
// FingerprintStoreRuns.cpp, FingerprintStoreIncoming.cpp, FingerprintStoreArchive.cpp: the
// operations on their tables). They all share the one connection,
// the JSON coders and the lock below.
//
// Threading: every public operation holds `databaseLock()` (recursive) for its whole run, so one
// store may be used from many threads. Private helpers take no lock and rely on their caller.
// Several stores (and programs) on the same file coordinate only through SQLite's own locking.
class FingerprintStore {
public:
    // The database file's name inside its folder.
    static constexpr std::string_view kDatabaseFileName = "fingerprints.sqlite";
    // The user version this program writes.
    static constexpr int kSchemaVersion = 9;

    // Opens (creating folders and file when missing) the database at `databaseURL`, by default
    // "fingerprints.sqlite" in the shared container, and migrates it.
    // Throws std::filesystem::filesystem_error, SQLiteError or json::JsonError; no store exists then.
    explicit FingerprintStore(std::optional<std::filesystem::path> databaseURL = std::nullopt);
    ~FingerprintStore();
    FingerprintStore(const FingerprintStore&) = delete;
    FingerprintStore& operator=(const FingerprintStore&) = delete;

    // "fingerprints.sqlite" inside the given folder.
    static std::filesystem::path databasePath(const std::filesystem::path& folder);
    // "fingerprints.sqlite" in the shared container (created when missing).
    static std::filesystem::path defaultDatabaseURL();

    const std::filesystem::path& databaseURL() const { return databaseURL_; }

    // The lock every public operation holds. Code outside the store that must keep one of its reads
    // and a later write together takes it around both.
    std::recursive_mutex& databaseLock() const { return databaseLock_; }

    // The key form of library-root, scan-run, scan-item and folder paths: a leading tilde expanded,
    // trailing "/" dropped while at least two characters remain, links not resolved.
    static std::string normalizedPath(std::string_view path);

    // ---- fingerprint cache (FingerprintStoreCache.cpp) -----------------------------------------
    // Rows are keyed by the file URL's decoded path, unchanged. A row counts for a file only while
    // the file is provably the same: present, same size, modification time within 1 ms, and the same
    // volume and file identifiers (a file system without identifiers never hits). Every read
    // captures the file's identity first and throws FileError when that fails. A failing step of
    // these single-row lookups counts as no row (a cache miss: the file is analysed again).

    // The complete cached asset (with its verification fingerprint) of an unchanged file whose
    // state does not skip indexing.
    std::optional<VideoAsset> cachedAsset(const FileURL& url);
    // The stored verification fingerprint of an unchanged file whose state does not skip indexing,
    // with the row's fingerprint version: the one column of `cachedAsset` that verification needs.
    // `fast`, the file's fast fingerprint as the caller read it from the row, gives the frames the
    // record shares with it when each of them agrees with it by index, position and hash (the check
    // the row's own fast fingerprint passes), which spares reading that one again; otherwise the
    // row's is read.
    struct CachedVerification {
        VisualFingerprint fingerprint;
        std::int64_t fingerprintVersion = 0;
    };
    std::optional<CachedVerification> cachedVerificationFingerprint(const FileURL& url,
                                                                    const VisualFingerprint* fast = nullptr);
    // The stored state of an unchanged file, whatever it is.
    std::optional<LibraryFileState> cachedState(const FileURL& url);
    // An asset (without verification fingerprint) for usable metadata, a state for a file that is
    // skipped or whose row cannot be read; nullopt for no row, a missing row or a changed file. An
    // asset comes with the row's quick signature when it is current (as cachedQuickSignature gives it).
    std::optional<MetadataCacheEntry> cachedMetadataEntry(const FileURL& url);
    // The same, for a file whose attributes the caller has just read (FileIdentitySnapshot::
    // captureAttributes), which the row is compared against instead of a read of its own.
    std::optional<MetadataCacheEntry> cachedMetadataEntry(const FileURL& url,
                                                          const VideoAsset::FileIdentitySnapshot& current);
    // cachedMetadataEntry for many files, each compared with its attributes (a file without them has
    // no entry), in one read transaction: the lookups share one snapshot of the database instead of
    // each taking its own. A lookup that fails counts as no entry. Several threads may call it at
    // once: each reads on a connection of its own, which sees every save committed before it.
    std::vector<std::optional<MetadataCacheEntry>> cachedMetadataEntries(
        const std::vector<FileURL>& urls, const std::vector<std::optional<VideoAsset::FileIdentitySnapshot>>& current);
    // The stored current-version quick signature of an unchanged file.
    std::optional<std::string> cachedQuickSignature(const FileURL& url);

    // Stores the asset with its own status, version and flags; the agent's preparation columns
    // survive only when size, modification time and identifiers are unchanged.
    void save(const VideoAsset& asset, const std::optional<std::string>& errorMessage);
    // Stores new metadata: an unchanged cached asset keeps its hash, fingerprints, status and
    // flags; otherwise the asset is stored without hash and fingerprints.
    void saveMetadata(const VideoAsset& asset);
    // The same for many assets in one immediate transaction: all or nothing.
    void saveMetadataBatch(const std::vector<VideoAsset>& assets);
    // Stores an unreadable file as a failure row (id "failed:<path>"); throws when the file is gone.
    void recordFailure(const FileURL& url, LibraryFileStatus status, const std::optional<std::string>& errorMessage);
    // The asset with the new status and the current fingerprint version, saved; returns it.
    VideoAsset markStatus(LibraryFileStatus status, const VideoAsset& asset, const std::optional<std::string>& errorMessage);
    // The asset with the verification fingerprint and the current version, saved; returns it.
    VideoAsset saveVerificationFingerprint(const VisualFingerprint& fingerprint, const VideoAsset& asset);
    // Stores a quick signature (version 1) while the file still has the given identity; throws
    // FileError (fileReadUnknown) when it changed. A row written for another state of the file is
    // left alone.
    void saveQuickSignature(const std::string& signature, const FileURL& url, const IncomingFileIdentity& identity);
    void markProbeReady(const VideoAsset& asset);
    // For a file whose content is no longer the one its row was taken from, though its size, time
    // and identifiers are unchanged (`cached`, the row's asset): the row becomes one of a file not
    // read yet, its size and time alone, without metadata, hash, fingerprints, quick signature,
    // probe or identity snapshot, and not too dark. One transaction.
    void forgetContent(const VideoAsset& cached);
    // Stores each file's identity snapshot in its row where the row holds none yet and has the
    // snapshot's size, time and identifiers: rows written before the scan stored snapshots take the
    // one of the file as it is now. One transaction.
    void saveMissingIdentitySnapshots(
        const std::vector<std::pair<FileURL, VideoAsset::FileIdentitySnapshot>>& snapshots);

    // ---- library roots and cache maintenance (FingerprintStoreRoots.cpp) -----------------------
    // Root paths are stored normalized. Event cursors are unsigned and kept in the signed column by
    // bit pattern.

    // Every root, ordered by stored path (plain bytes); rows without id, bookmark, name or path are
    // left out. A failing step throws SQLiteError rather than giving a shorter list.
    std::vector<LibraryRoot> libraryRoots();
    // Inserts the root, or updates the row with the same normalized path (which keeps its id, its
    // monitoring choice, event volume and reconciliation flag, and its cursor and index time when
    // the new ones are absent); then gives the cached files under it that have no root its id. Both
    // in one transaction.
    void upsertLibraryRoot(const LibraryRoot& root);
    // Sets every root's monitor flag from its choice: excluded 0, included 1, automatic 1 once indexed.
    void activateAutomaticallyScannedRoots();
    // Makes the choice explicit: included (true) or excluded (false).
    void setLibraryRootMonitorEnabled(bool enabled, const std::string& rootID);
    void setLibraryRootComparisonEnabled(bool enabled, const std::string& rootID);
    // Back to the automatic choice; the monitor flag follows whether the root was indexed.
    void setRootAutomatic(const std::string& rootID);
    // The root of a folder the user no longer authorizes: not watched, automatic and not indexed, so
    // that only adding and indexing it again has it watched; its row and files' rows stay. Its event
    // cursor is let go: what happened while it was not watched was recorded nowhere, so once watched
    // again it starts afresh with one whole-root reconciliation.
    void stopWatchingLibraryRoot(const std::string& rootID);
    void setProtected(bool isProtected, const VideoAsset& asset);
    void clearIgnoredFlags();
    void clearProtectedFlags();
    // Empties scan items, scan runs and the cache in one transaction (all three or none), then
    // shrinks the file; roots and the agent's tables stay. In the same transaction every root is
    // marked for a baseline: its next whole-root reconciliation records the videos it finds without
    // a row (path, size and modification time) as there before, and no later reconciliation takes
    // them, unchanged, for arrivals; a scan that indexes the root ends its records. Throws the first
    // failure.
    void removeAllFingerprints();

    // ---- scan runs (FingerprintStoreRuns.cpp) ---------------------------------------------------
    // Paths are stored normalized; the nine stored counters are written as 32-bit integers (values
    // beyond that range are clamped to it).

    struct ScanItem {
        FileURL url;
        ScanItemStage stage;
    };

    // Opens the run, or reopens it under the same id (new roots, "running" again; start time,
    // discovered files, phase and counters stay).
    void beginScanRun(const Uuid& id, const std::vector<FileURL>& roots);
    void updateScanRunDiscoveredURLs(const Uuid& id, const std::vector<FileURL>& urls, const ScanProgress& progress);
    // A checkpoint: phase, current file and counters.
    void updateScanRunProgress(const Uuid& id, std::optional<ScanPhase> phase, const ScanProgress& progress);
    void markScanRunCompleted(const Uuid& id, const ScanProgress& progress);
    void markScanRunCancelled(const Uuid& id, const ScanProgress& progress);
    // The user started over: the stored counters and current file stay.
    void markScanRunAbandoned(const Uuid& id);
    // Records the stages reached, all in one immediate transaction; a repeated (path, stage) keeps
    // one row with the later time.
    void recordScanItems(const Uuid& runID, const std::vector<ScanItem>& items);
    // The most recently updated of the newest twelve running or cancelled runs whose set of
    // normalized roots equals the given paths' (any such run when no path is given). Damaged rows
    // are passed over; a failing step throws SQLiteError.
    std::optional<RecoverableScanRun> recoverableScanRun(const std::vector<std::string>& rootPaths);

    // ---- incoming events, reviews, queue counts and commands (FingerprintStoreIncoming.cpp) ----
    // The agent writes events and reviews with its own statements; these are the application's
    // share. The two list reads skip rows they cannot decode and throw SQLiteError at a failing
    // step. The single-event read and the review's list read take a failing step as "none".

    // Inserts the event, or replaces its JSON and review state (created_at and new_asset_path keep
    // the first write's values).
    void saveIncomingDuplicateEvent(const IncomingDuplicateEvent& event);
    // Every event (at most `limit`), newest first.
    std::vector<IncomingDuplicateEvent> incomingDuplicateEvents(std::optional<std::int32_t> limit = std::nullopt);
    // The events whose new file lies below the folder, newest first. The stored path must begin with
    // the normalized folder path and "/", compared literally and case-sensitively.
    std::vector<IncomingDuplicateEvent> incomingDuplicateEvents(std::string_view newAssetFolderPath);
    // Saves the stored event with the new state; an unknown (or unreadable) event is no error.
    void markIncomingDuplicateEvent(std::string_view id, IncomingReviewState reviewState);
    void removeIncomingDuplicateEvents(const std::set<std::string>& ids);
    // A review of the given events that counts as delivered from the start (only for routing a window).
    IncomingReviewRequest createIncomingReview(const std::vector<std::string>& eventIDs);
    // The review's events in its order; events that are gone are skipped; no review gives none.
    // An unreadable list or event throws.
    std::vector<IncomingDuplicateEvent> incomingReviewEvents(const IncomingReviewRequest& request);
    // The stored event; nullopt for no row or an empty value; JSON that does not decode throws.
    std::optional<IncomingDuplicateEvent> incomingDuplicateEvent(std::string_view id);
    // Rows of the agent's queue per processing state; states without rows are absent.
    std::map<IncomingProcessingState, std::int32_t> queueStateCounts();
    // Stores an unacknowledged command; a second command with the same id fails.
    void saveMonitorCommand(const MonitorCommand& command);
    // Deletes the command while it is still unacknowledged; true when it did (false: the agent had
    // already acknowledged it, or there is no such command).
    bool withdrawMonitorCommand(const Uuid& id);
    // The agent's status ("status" monitor value); nullopt when it never wrote one.
    std::optional<MonitorStatus> monitorStatus();
    void saveMonitorConfiguration(const MonitorConfiguration& configuration);
    // The configuration the application stored; nullopt when none. JSON that does not decode throws.
    std::optional<MonitorConfiguration> monitorConfiguration();

    // ---- the agent's status and commands (FingerprintStoreCommands.cpp) -------------------------

    // Writes the agent's status ("status" monitor value).
    void saveMonitorStatus(const MonitorStatus& status);
    // The unacknowledged commands in the order they were stored; rows without payload are skipped,
    // a payload that does not decode throws.
    std::vector<MonitorCommand> pendingMonitorCommands();
    // Stamps the command acknowledged now; an unknown id is no error.
    void acknowledgeMonitorCommand(const Uuid& id);
    // Makes this connection's commits durable (synchronous=FULL); the notification connection's.
    void useDurableNotificationWrites();

    // ---- the agent's candidate lookup (FingerprintStoreCandidates.cpp) --------------------------
    // Read-only. A comparison row belongs to a root with comparison on, is neither missing nor
    // ignored, has a status that allows matching and is not the incoming file's own row; a
    // candidate is returned only while its file is still the indexed one, and never from a
    // cleanup collection.

    // The visual-candidate statement: same size, or a duration within the window, or an unknown
    // duration (dark files of the current fingerprint version take part by size only).
    static const std::string& incomingCandidateLookupSQL();
    std::vector<std::string> incomingCandidatePaths(std::int64_t fileSize, double duration, double tolerance,
                                                    std::string_view excluding);
    // The visual candidates of an incoming file: tolerance max(2 s, 3 % of its duration).
    std::vector<VideoAsset> candidateAssetsForIncomingMetadata(const VideoMetadata& metadata,
                                                               std::string_view incomingPath,
                                                               bool includeFilesystemMetadata);
    // Library files of the same size; with a signature, only those whose current signature equals
    // it or that have no current signature yet.
    std::vector<VideoAsset> candidateAssetsMatchingFileSize(std::int64_t fileSize, std::string_view incomingPath,
                                                            const std::optional<std::string>& quickSignature,
                                                            bool includeFilesystemMetadata);
    // A visual candidate's row, with a text that changes whenever what loading the row reads
    // changes (its identity, state, versions, hash, and the time its records were last saved), and
    // the identity of the file it was indexed from.
    struct CandidateRow {
        std::string path;
        std::string revision;
        std::int64_t fileSize = 0;
        double modifiedAt = 0; // seconds since 1970
        std::optional<std::string> volumeIdentifier;
        std::optional<std::string> resourceIdentifier;

        // Whether the file at the path is still the one the row was indexed from (looks at the file).
        bool isStillIndexed() const;
    };
    // The rows candidateAssetsForIncomingMetadata would load, without loading them and without
    // looking at their files: the same rows once those whose files are no longer the indexed ones
    // (CandidateRow::isStillIndexed) and those in cleanup collections (CleanupScanExclusions) are
    // left out, which this leaves to the caller, so a file is looked at only when it matters.
    std::vector<CandidateRow> incomingCandidateRows(const VideoMetadata& metadata, std::string_view incomingPath);
    // One candidate row loaded as candidateAssetsForIncomingMetadata loads it, without its
    // verification fingerprint (candidateVerificationFingerprint reads that); nullopt when the row
    // or its file no longer qualifies.
    std::optional<VideoAsset> loadCandidate(const std::string& path);
    // The stored verification fingerprint of a row, read on its own; nullopt when it has none.
    std::optional<VisualFingerprint> candidateVerificationFingerprint(const FileURL& url);
    // True when a comparison root that cannot be reached now holds a row that could match.
    bool hasUnavailableComparisonCandidates(const VideoMetadata& metadata, std::string_view excluding);

    // ---- the agent's incoming queue (FingerprintStoreQueue.cpp) ---------------------------------
    // Every write on a claimed row names its id and revision; false means the row moved on
    // (re-queued, claimed again or deleted), which callers treat as superseded, never as an error.

    // Upserts the file's row by path from its current identity (thrown when it cannot be read).
    // Without `stableAt` the row becomes due one second from now.
    void enqueueIncomingFile(const FileURL& url, const std::optional<std::string>& rootID, Date detectedAt,
                             std::optional<Date> stableAt);
    // Claims the oldest due pending row of a monitored root (or of none) with a 300 s lease, in one
    // statement; nullopt when none is due or the claim could not be written.
    std::optional<IncomingQueueItem> nextQueueItemForProcessing();
    bool renewQueueLease(const IncomingQueueItem& item);
    bool deferQueueItemForIdentityChange(const IncomingQueueItem& item, const IncomingFileIdentity& identity,
                                         Date stableAt);
    bool deferQueueItemForUnavailableVolume(const IncomingQueueItem& item, Date retryAt,
                                            const std::string& errorMessage);
    // Settles the row; `failed` raises its retry count.
    bool updateQueueItem(const IncomingQueueItem& item, IncomingProcessingState state,
                         const std::optional<std::string>& errorMessage);
    // Makes the volume-unavailable rows of the roots wait until `at`.
    void resumeVolumeUnavailableQueueItems(const std::set<std::string>& rootIDs, Date at);
    // Deletes rows (in any state) under recycle folders, freedesktop trash folders included.
    void removeSystemTrashQueueItems();
    std::int32_t pendingQueueCount();
    // The earliest time a claimable pending row is due; nullopt when there is none.
    std::optional<Date> nextQueueEligibilityDate();
    // "<path>|<size>|<modification time>".
    static std::string queueItemID(std::string_view path, std::int64_t fileSize, double modifiedAt);

    // ---- the agent's duplicate commit and notification outbox (FingerprintStoreOutbox.cpp) ------

    // Settles the claimed row as a verified duplicate, stores the event unless one with its id
    // exists, and queues a confirmed (exact or same) event for notification unless the stored one
    // was ignored; one transaction. False when the row was superseded (nothing is written).
    bool commitIncomingDuplicate(const IncomingDuplicateEvent& event, const IncomingQueueItem& item);
    // Settles outbox entries whose event is no longer unread; then the earliest undelivered entry's
    // time plus 1.25 s, or nullopt.
    std::optional<Date> nextNotificationDate();
    // The oldest undelivered batch, or a new one of the unread unbatched entries; nullopt when there
    // is nothing to announce.
    std::optional<IncomingReviewRequest> prepareNotificationBatch();
    // Puts the arrivals of batch `from` that are still unread, and whose new file is still there, at
    // the front of the undelivered batch `into` (those it lists already stay once), so that `into`'s
    // review shows them too: its notification takes the place of `from`'s on the screen. `into`
    // names `from` with the ids left out now (not unread, or the new file gone), so an arrival
    // reviewed later stays listed. Nothing when `into` was
    // delivered or no arrival is put in. The number of arrivals put in.
    std::size_t carryUnreadIntoNotificationBatch(const IncomingReviewRequest& from, const IncomingReviewRequest& into);
    bool beginNotificationAttempt(const IncomingReviewRequest& request);
    void clearRejectedNotificationAttempt(const IncomingReviewRequest& request);
    void markNotificationDelivered(const IncomingReviewRequest& request);

    // ---- the agent's index preparation (FingerprintStorePreparation.cpp) ------------------------
    // Stage bits of an enrichment request: 0 basic preparation only, 1 exact hash, 2 fast and 4
    // verification fingerprint; requests for one path merge bitwise.
    static constexpr std::int32_t kEnrichExactHash = 1;
    static constexpr std::int32_t kEnrichFastFingerprint = 2;
    static constexpr std::int32_t kEnrichVerificationFingerprint = 4;

    // Library rows of comparison roots that still lack a quick signature, probe or identity snapshot.
    std::int32_t indexPreparationCount();
    // The next file to prepare: due requests first (by path), then, unless `targetedOnly`, the sweep
    // over unprepared rows (never postponed ones first, by path).
    std::optional<FileURL> nextIndexPreparation(bool targetedOnly);
    // Postpones the file's preparation for 300 s.
    void deferIndexPreparation(const FileURL& url);
    // The stored snapshot of an unchanged file; nullopt otherwise. Throws FileError when the file
    // cannot be inspected and json::JsonError for a stored snapshot that does not decode.
    std::optional<VideoAsset::FileIdentitySnapshot> cachedIdentitySnapshot(const FileURL& url);
    // Stores the snapshot while the row still describes the file; FileError (fileReadUnknown) when
    // the snapshot does not describe the file as it is now.
    void saveIdentitySnapshot(const VideoAsset::FileIdentitySnapshot& snapshot, const FileURL& url);
    // True when the file's last preparation failed (it was postponed and has not been prepared since).
    bool indexPreparationFailed(const FileURL& url);
    std::int32_t indexEnrichmentStages(const FileURL& url);
    void completeIndexEnrichment(const FileURL& url);
    void requestIndexEnrichment(const VideoAsset& asset, std::int32_t stages);
    // Makes every row waiting for full verification due at once.
    void expeditePendingVerifications();

    // ---- the agent's event reconciliation (FingerprintStoreReconciliation.cpp) ------------------
    // Event ids are unsigned and stored with the same 64 bits as signed integers (all ones is -1).

    void setRootEventVolume(const std::string& volumeID, std::uint64_t eventID, const std::string& rootID);
    std::optional<LibraryRoot> libraryRoot(const std::string& id);
    // Moves the cursor forward only (signed comparison); stamps updated_at in any case.
    void updateLibraryRootEventID(std::uint64_t eventID, const std::string& rootID);
    // Deletes rows missing since before the date; the number deleted.
    std::int64_t pruneMissingFingerprints(Date olderThan);

    struct EventReconciliation {
        std::vector<FileURL> videoURLs; // the videos found under the changed paths
        std::string rootID;
        std::uint64_t eventID = 0;      // 0: the change carries no event id
        Date detectedAt;
        // Where the root's bookmark leads now; a root found at another path than its stored one (renamed
        // beside its old name) moves there with its queue rows.
        std::optional<std::string> resolvedRootPath;
        bool resetEventCursor = false;  // replace the cursor instead of advancing it
        std::vector<std::string> coveredPaths; // folders and files the change looked at
        // Folders and files below the covered paths that could not be read or examined: their rows
        // keep their state unless nothing is at the row's path any more.
        std::vector<std::string> unreadPaths;
        std::optional<std::string> completingInitialReconciliationForVolumeID;
    };
    // A reconciliation writes its videos in several immediate transactions, so that SQLite's write
    // lock is never held for long: a transaction ends after `maximumFiles` videos or once it has run
    // `maximumDuration`, and the next one begins only after `pause`, longer than SQLite's longest
    // busy-handler sleep (100 ms), so that a writer waiting on another connection (the
    // application's, with its 5 s busy timeout) gets its turn in between.
    struct ReconciliationBatching {
        std::size_t maximumFiles = 2000;
        std::chrono::milliseconds maximumDuration{250};
        std::chrono::milliseconds pause{120};
    };
    // Follows moved files, marks vanished and replaced rows missing (a row under an unread path only
    // when its file is gone: lstat(2) finds nothing there), enqueues unknown videos (except those
    // recorded as there before the cache was emptied; the initial reconciliation of a root marked
    // for that by removeAllFingerprints records them instead), prunes
    // rows missing for 30 days, moves the cursor and clears the initial-reconciliation flag. The
    // missing marks, the cursor, the pruning and the flag go with the last transaction, so a failure
    // (the transaction that failed is rolled back whole; earlier ones stand and are repeated
    // harmlessly by the retry) never moves the cursor. The number of files enqueued.
    std::int32_t commitIncomingEventReconciliation(const EventReconciliation& change);
    std::int32_t commitIncomingEventReconciliation(const EventReconciliation& change,
                                                   const ReconciliationBatching& batching);

    // ---- scan archive (FingerprintStoreArchive.cpp) --------------------------------------------
    // Progress callbacks get (processed, total) on the calling thread while the store's lock is
    // held: the export at the start, every 128 rows and at the end; the import at the start and
    // after every entry, and while it hashes a file after every MiB of it, counted in parts of an
    // entry (`kArchiveEntryProgressParts` each), so that one large file moves the progress too.
    using ArchiveProgress = std::function<void(std::int64_t processed, std::int64_t total)>;
    static constexpr std::int64_t kArchiveEntryProgressParts = 1024;

    // Receives the archive being exported: the document without entries, and a source that reads
    // the cache rows one at a time as the writer asks for them. The roots' counts are filled in
    // when the source has run (the document's keys after "entries" are written after them).
    using ArchiveWriter = std::function<void(const ScanArchive& archive, const ScanArchiveEntrySource& entries)>;

    // Streams every usable cache row as an entry (in path order) tied to its scan root, with the
    // shown result when `currentAssets` is not empty, to `write`; no more than one entry exists at
    // a time. Throws SQLiteError, json::JsonError, ScanArchiveError (noCachedScanData, from the
    // source once it found no entry) or what `write` throws.
    void exportScanArchive(const std::vector<VideoAsset>& currentAssets, const std::vector<MatchDecision>& decisions,
                           const std::vector<std::string>& rootPaths, const std::string& appVersion,
                           const ArchiveWriter& write, const ArchiveProgress& progress = {});
    // The same into memory, for small caches.
    ScanArchive exportScanArchive(const std::vector<VideoAsset>& currentAssets,
                                  const std::vector<MatchDecision>& decisions,
                                  const std::vector<std::string>& rootPaths, const std::string& appVersion,
                                  const ArchiveProgress& progress = {});

    // Stores each entry as the source yields it whose file is found under the relinked roots (or,
    // for an entry without a root, below one of `folders`) unchanged in size and modification time
    // and whose content is confirmed: the file's SHA-256, computed here, equals the entry's exact
    // hash. An entry without a hash, or whose file hashes otherwise, is not stored: what it says
    // about the file was never seen here, and the next scan reads the file itself. Of a confirmed
    // entry the row takes only what was found here (size, time, hash; the protection flag as the
    // caller set it): no metadata, fingerprint, status, ignored flag or message of the archive, so
    // the next scan reads, fingerprints and judges the file here. A file the cache already holds
    // as it is now keeps its row (counted as imported). Stored in batches of up to 64 (each one
    // transaction), so memory does not grow with the archive. A stored entry's id is made anew from
    // its new path, size and modification time (`VideoAsset::identifier`), so an imported copy
    // never takes the id of the file it was copied from; of two entries that map to one file the
    // first is kept. An entry that does not decode is skipped and counted with its reason.
    // `archive` gives the compatibility test (its entries are not used); `entryCount` the total for
    // progress. Throws ScanArchiveError (incompatibleArchive) before anything else,
    // CancellationError between entries or while a file is hashed (the entries accepted before
    // are stored first, each one whole), or the error of reading, of a file inspection or of a
    // write (the batches stored before stay).
    ScanArchiveImportSummary importScanArchive(const ScanArchive& archive, std::int64_t entryCount,
                                               const ScanArchiveEntrySource& entries,
                                               const std::map<std::string, FileURL>& rootMappings,
                                               const ArchiveProgress& progress = {},
                                               const std::vector<FileURL>& folders = {});
    // The same over the archive's own entries.
    ScanArchiveImportSummary importScanArchive(const ScanArchive& archive,
                                               const std::map<std::string, FileURL>& rootMappings,
                                               const ArchiveProgress& progress = {},
                                               const std::vector<FileURL>& folders = {});

private:
    // ---- shared by every FingerprintStore*.cpp -------------------------------------------------
    SQLiteDatabase& database() { return *database_; }
    PreparedReads& preparedReads();

    // The store's JSON coders: JSON columns hold the UTF-8 text as a blob.
    static std::vector<std::uint8_t> encodeJSON(const Json& value);
    static Json decodeJSON(std::span<const std::uint8_t> bytes); // throws json::JsonError

    // monitor_values access (no lock). A missing key or a NULL value gives nullopt; JSON that does
    // not decode throws json::JsonError.
    std::optional<Json> monitorJSON(std::string_view key);
    void setMonitorJSON(std::string_view key, const Json& value);
    template <typename T>
    std::optional<T> monitorValue(std::string_view key);
    template <typename T>
    void setMonitorValue(std::string_view key, const T& value) {
        setMonitorJSON(key, Json(value));
    }

    // Decodes JSON (or a JSON column) into a record; json::JsonError on failure.
    template <typename T>
    static T decoded(const Json& value);
    template <typename T>
    static T decodeRecord(std::span<const std::uint8_t> bytes);

    // What the cache compares a file against, read fresh (FingerprintStoreCache.cpp).
    struct PersistentFileIdentity {
        std::optional<std::string> volumeIdentifier;
        std::optional<std::string> resourceIdentifier;
        std::int64_t fileSize = 0;
        double modifiedAt = 0; // seconds since 1970
        std::optional<Date> modifiedDate;

        // Throws FileError, also (fileReadUnknown) for an item that is not a regular file.
        static PersistentFileIdentity capture(const FileURL& url);
        static PersistentFileIdentity of(const VideoAsset::FileIdentitySnapshot& attributes);
        bool matches(std::int64_t storedFileSize, double storedModifiedAt,
                     const std::optional<std::string>& storedVolumeIdentifier,
                     const std::optional<std::string>& storedResourceIdentifier) const;
    };
    // Size and modification date of any item (no regular-file check); throws FileError.
    struct FileAttributes {
        std::int64_t fileSize = 0;
        double modifiedAt = 0;
        std::optional<Date> modifiedDate;
    };
    static FileAttributes fileIdentity(const FileURL& url);
    // An UPDATE of the fingerprint row at the URL's path that changes it only while the row still
    // describes the file as `current` does. `assignments` is fixed text (never from outside) with
    // one parameter, left for the caller to bind as parameter 1.
    SQLiteStatement identityGuardedUpdate(std::string_view assignments, const FileURL& url,
                                          const PersistentFileIdentity& current);

    // The upsert of one asset: no lock, no timing.
    void saveUntracked(const VideoAsset& asset, const std::optional<std::string>& errorMessage);
    // The asset a metadata-only save stores (reads the cache).
    VideoAsset metadataOnlyAsset(const VideoAsset& asset);
    // Identifier of the deepest library root holding the path; nullopt when none. A failing step
    // throws SQLiteError (a save must not lose the file's root).
    std::optional<std::string> rootID(std::string_view path);
    // A cached asset from a row's decoded parts and state (no tags, bundle context or snapshot).
    static VideoAsset assetFromRow(const FileURL& url, std::string id, VideoMetadata metadata,
                                   std::optional<std::string> exactHash, VisualFingerprint fastFingerprint,
                                   const LibraryFileState& state);
    // Five consecutive columns: status, fingerprint_version, ignored, protected, error_message.
    static LibraryFileState libraryState(const SQLiteStatement& row, int startingAt);
    // The unchanged-file test over a row: size and time at `sizeColumn`, `sizeColumn + 1`; volume
    // and resource identifiers and the missing flag at `identityColumn` to `identityColumn + 2`.
    static bool rowIsUnchanged(const SQLiteStatement& row, int sizeColumn, int identityColumn,
                               const PersistentFileIdentity& identity);

    // The flag columns of cache rows that maintenance commands set (never text from outside).
    enum class FlagColumn { ignored, protected_ };
    static std::string_view flagColumnName(FlagColumn column);
    void upsertLibraryRootAndBackfillFingerprints(const LibraryRoot& root);
    void setBooleanColumn(FlagColumn column, bool value, const VideoAsset& asset);
    void setBooleanColumnForAllRows(FlagColumn column, bool value);

    // Candidate helpers (FingerprintStoreCandidates.cpp).
    std::vector<VideoAsset> loadCandidates(const std::vector<std::string>& paths, bool includeFilesystemMetadata);
    std::optional<VideoAsset> candidateAsset(const std::string& path, bool includeFilesystemMetadata,
                                             bool includeVerification = true);
    std::optional<VideoAsset> candidateAssetFromRow(const SQLiteStatement& row, int pathIndex,
                                                    bool includeFilesystemMetadata);
    // The event ids a notification batch lists, in its order; nullopt when there is no such batch
    // (or, with `undeliveredOnly`, when it was delivered). A batch stores its own ids (`event_ids`)
    // and names each batch carried into it (`carried_json`, with the ids of that batch's list left
    // out then); the list is the carried batches' lists, latest carry first, each without the ids
    // left out and those listed already, then its own ids. Each batch involved is read once; a
    // reference to a missing batch or back up the chain adds nothing. Throws json::JsonError for a
    // damaged list.
    std::optional<std::vector<std::string>> notificationBatchEventIDs(const IncomingReviewRequest& batch,
                                                                      bool undeliveredOnly);
    // A guarded queue write: true when exactly one row changed.
    bool runGuardedQueueWrite(SQLiteStatement& statement);

    // Reconciliation helpers (FingerprintStoreReconciliation.cpp); the caller holds the transaction.
    void replaceLibraryRootEventID(std::uint64_t eventID, const std::string& rootID);
    // The root takes the path (already normalized) and fresh bookmark data, and its queue rows follow;
    // false, with nothing changed, when another root has that path.
    bool moveLibraryRoot(const LibraryRoot& root, const std::string& path, Date now);
    // Relocations and replaced-path marks of the videos; adds each video's path to `seenPaths`, and
    // to `secondNames` the paths that are another name of a file recorded under a name it still has.
    void reconcileVideoRows(const std::vector<FileURL>& videoURLs, const std::string& rootID, Date now,
                            std::unordered_set<std::string>& seenPaths, std::unordered_set<std::string>& secondNames);
    void markVanishedRowsMissing(const std::vector<std::string>& coveredPaths, const EventReconciliation& change,
                                 const std::unordered_set<std::string>& seenPaths);
    // The baseline of a root whose cache was emptied: a video without a row recorded as there
    // before, and whether the file at `url` is one so recorded, its size and modification time
    // unchanged.
    void recordBaselineFile(const FileURL& url, const std::string& rootID);
    bool isBaselineFile(const FileURL& url);
    // Moves the row of the file now at `url` (same volume and file number) from its old path. A file
    // that the old path still holds is not moved but has a second name there (a hard link): the row
    // stays and the answer is true.
    bool relocateFingerprintIfNeeded(const FileURL& url, const PersistentFileIdentity& identity,
                                     const std::string& rootID, Date now);
    void markPathReplacedIfNeeded(const std::string& path, const PersistentFileIdentity& identity, Date now);

    // Events of a query's first column, skipping unusable rows; a failing step throws SQLiteError.
    static std::vector<IncomingDuplicateEvent> readEvents(SQLiteStatement& statement);

    // Archive helpers (FingerprintStoreArchive.cpp).
    std::vector<ScanArchiveRoot> scanArchiveRoots(const std::vector<std::string>& including);
    static const ScanArchiveRoot* archiveRoot(std::string_view path, const std::optional<std::string>& rootID,
                                              const std::vector<ScanArchiveRoot>& roots);
    static std::optional<std::string> relativePath(std::string_view path, std::string_view rootPath);
    // The entry of one row of the export's query, tied to its root; nullopt for a row without path,
    // id, metadata or fast fingerprint. A stored JSON column that does not decode throws.
    static std::optional<ScanArchiveEntry> archiveEntry(const SQLiteStatement& row,
                                                        const std::vector<ScanArchiveRoot>& roots);
    // The file's attributes when its size and modification time are the entry's; nullopt otherwise.
    static std::optional<FileAttributes> fileIdentityMatches(const ScanArchiveEntry& entry, const FileURL& url);
    // One archive entry of an import, counted in the summary; accepted ones are added to `batch`.
    struct ArchiveImportBatch;
    void importArchiveEntry(const ScanArchiveEntry& entry, const std::map<std::string, FileURL>& rootMappings,
                            const std::vector<FileURL>& folders, ArchiveImportBatch& batch);
    void storeArchiveImportBatch(ArchiveImportBatch& batch);
    static void reportArchiveProgressIfNeeded(std::int64_t processed, std::int64_t total, const ArchiveProgress& progress);

    void updateScanRunStatus(const Uuid& id, ScanRunStatus status, const std::optional<ScanProgress>& progress,
                             const std::optional<std::string>& errorMessage);
    // Binds the nine stored counters to consecutive parameters from `startingAt`.
    static void bindProgress(SQLiteStatement& statement, const ScanProgress& progress, int startingAt);

    // ---- opening and migration (FingerprintStore.cpp) -----------------------------------------
    int readUserVersion();
    bool schemaIsCurrent();
    void migrate();
    void runFirstMigrationStep();
    void runMonitorSchemaStep();
    void runVersion8Step();
    // Rewrites fingerprints still stored as JSON text as records, a few rows per transaction.
    void compactTextFingerprints();
    bool columnExists(std::string_view column, std::string_view table);
    bool indexExists(std::string_view index);
    void addColumnIfMissing(std::string_view column, std::string_view definition,
                            std::string_view table = "fingerprints");

    // The index that lists a duration's candidate rows without reading the rows' large records
    // (FingerprintStoreCandidates.cpp names it in its lookup while it exists).
    static constexpr std::string_view kCandidateRowsIndex = "fingerprints_candidate_rows";

    std::filesystem::path databaseURL_;
    std::unique_ptr<SQLiteDatabase> database_;
    mutable std::recursive_mutex databaseLock_;
    // Made by the first save, after the schema is in place.
    std::unique_ptr<LibraryRootPaths> rootPaths_;
    // The cache's per-file lookups, kept compiled (made by the first lookup).
    std::unique_ptr<PreparedReads> preparedReads_;
    // Connections of their own for the reads that many threads make at once (verification
    // fingerprints, metadata lookups; made by the first of them); none for a database without a file
    // of its own.
    ReadingConnections* readingConnections();
    std::optional<MetadataCacheEntry> metadataEntry(PreparedReads& reads, const FileURL& url,
                                                    const VideoAsset::FileIdentitySnapshot& current);
    std::once_flag readingConnectionsOnce_;
    std::unique_ptr<ReadingConnections> readingConnections_;
    bool hasCandidateRowsIndex_ = false;
};

template <typename T>
T FingerprintStore::decoded(const Json& value) {
    try {
        return value.template get<T>();
    } catch (const nlohmann::json::exception& error) {
        throw json::JsonError(error.what());
    }
}

template <typename T>
std::optional<T> FingerprintStore::monitorValue(std::string_view key) {
    auto value = monitorJSON(key);
    if (!value) return std::nullopt;
    return decoded<T>(*value);
}

template <typename T>
T FingerprintStore::decodeRecord(std::span<const std::uint8_t> bytes) {
    return decoded<T>(decodeJSON(bytes));
}

} // namespace veradon
