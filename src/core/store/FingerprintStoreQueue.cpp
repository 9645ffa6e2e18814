// The agent's queue of arrived files: the row protocol of incoming_queue.

#include "core/store/FingerprintStore.hpp"

#include "platform/base/Numbers.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

// How long a claim hides its row: an item claimed at second 1000 is handed out again from 1300
// unless it was renewed or moved to a state the claim does not take.
constexpr double kLeaseSeconds = 300;
// The wait before the first check when the caller of enqueueIncomingFile names no time.
constexpr double kFirstStableDelay = 1;

// One row per path. A changed identity sends the row back to the new state with no retries and no
// error: a settled file that grows from 100 to 200 bytes is checked again, while an unchanged one
// keeps its state. An unchanged file in 'failed' is also queued again but keeps its retry count.
// IS NOT is used where a value may be NULL, since != would then yield NULL instead of true or
// false. The id is not updated, and the revision always rises, which voids the claim of anyone
// still working on the row.
constexpr std::string_view kUpsert = R"sql(INSERT INTO incoming_queue
    (id, path, root_id, detected_at, stable_at, state, retry_count, file_size, modified_at,
     volume_identifier, file_resource_identifier, identity_observed, revision, error_message, updated_at)
VALUES
    (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 1, 0, NULL, ?)
ON CONFLICT(path) DO UPDATE SET
    root_id = excluded.root_id,
    detected_at = excluded.detected_at,
    stable_at = excluded.stable_at,
    state = CASE
        WHEN incoming_queue.identity_observed = 0
          OR incoming_queue.file_size != excluded.file_size
          OR incoming_queue.modified_at != excluded.modified_at
          OR incoming_queue.volume_identifier IS NOT excluded.volume_identifier
          OR incoming_queue.file_resource_identifier IS NOT excluded.file_resource_identifier
        THEN excluded.state
        WHEN incoming_queue.state IN ('failed', 'volumeUnavailable')
        THEN excluded.state
        ELSE incoming_queue.state
    END,
    retry_count = CASE
        WHEN incoming_queue.identity_observed = 0
          OR incoming_queue.file_size != excluded.file_size
          OR incoming_queue.modified_at != excluded.modified_at
          OR incoming_queue.volume_identifier IS NOT excluded.volume_identifier
          OR incoming_queue.file_resource_identifier IS NOT excluded.file_resource_identifier
          OR incoming_queue.state = 'volumeUnavailable'
        THEN 0
        ELSE incoming_queue.retry_count
    END,
    file_size = excluded.file_size,
    modified_at = excluded.modified_at,
    volume_identifier = excluded.volume_identifier,
    file_resource_identifier = excluded.file_resource_identifier,
    identity_observed = 1,
    revision = incoming_queue.revision + 1,
    error_message = CASE
        WHEN incoming_queue.identity_observed = 0
          OR incoming_queue.file_size != excluded.file_size
          OR incoming_queue.modified_at != excluded.modified_at
          OR incoming_queue.volume_identifier IS NOT excluded.volume_identifier
          OR incoming_queue.file_resource_identifier IS NOT excluded.file_resource_identifier
        THEN NULL
        WHEN incoming_queue.state IN ('failed', 'volumeUnavailable')
        THEN NULL
        ELSE incoming_queue.error_message
    END,
    updated_at = excluded.updated_at;)sql";

// stable_at serves both as the time a file may be checked and as the lease, so a claim only moves
// it forward and leaves the state alone; an item whose worker died comes back by itself. A root
// with monitoring off holds its rows back, but a row without a known root is still taken.
// RETURNING gives the values after the update, so the item carries the raised revision its later
// writes need. The column order is the one queueItem reads by index.
constexpr std::string_view kClaim = R"sql(UPDATE incoming_queue
SET stable_at = ?, revision = revision + 1, updated_at = ?
WHERE id = (
    SELECT id
    FROM incoming_queue
    WHERE state IN ('waiting', 'volumeUnavailable', 'metadataOnlyDone', 'pendingFullVerification')
      AND COALESCE(stable_at, 0) <= ?
      AND NOT EXISTS (SELECT 1 FROM library_roots lr WHERE lr.id=incoming_queue.root_id AND lr.monitor_enabled=0)
    ORDER BY detected_at ASC, updated_at ASC, id ASC
    LIMIT 1
)
RETURNING id, path, root_id, detected_at, stable_at, state, retry_count, file_size, modified_at,
          volume_identifier, file_resource_identifier, identity_observed, revision, error_message;)sql";

// Stores the newly observed identity, so the next enqueue compares against it. The raised revision
// uses up the caller's item: another guarded write with it matches no row.
constexpr std::string_view kDeferForIdentity = R"sql(UPDATE incoming_queue
SET stable_at = ?, state = ?, retry_count = retry_count + 1,
    file_size = ?, modified_at = ?, volume_identifier = ?, file_resource_identifier = ?,
    identity_observed = 1, revision = revision + 1, error_message = NULL, updated_at = ?
WHERE id = ? AND revision = ?;)sql";

// Leaves the recorded identity as it was, so a file that comes back unchanged with its volume is
// recognised as the same.
constexpr std::string_view kDeferForVolume = R"sql(UPDATE incoming_queue
SET stable_at = ?, state = ?, retry_count = retry_count + 1,
    revision = revision + 1, error_message = ?, updated_at = ?
WHERE id = ? AND revision = ?;)sql";

// Raises no revision, so the same item can be written again. stable_at stays too: an item claimed
// at 1000 and settled as 'pendingFullVerification' is not offered before 1300 unless
// expeditePendingVerifications resets it.
constexpr std::string_view kSettle = R"sql(UPDATE incoming_queue
SET state = ?, retry_count = retry_count + ?, error_message = ?, updated_at = ?
WHERE id = ? AND revision = ?;)sql";

// The text ends with an open parenthesis, because the closing one belongs to the raw string's
// delimiter. The caller appends the placeholders and closes the list.
constexpr std::string_view kResumePrefix = R"sql(UPDATE incoming_queue
SET stable_at = ?, state = ?, revision = revision + 1, error_message = NULL, updated_at = ?
WHERE state = 'volumeUnavailable'
  AND root_id IN ()sql";

// The recycle folders of the other desktop, of Windows drives and of NAS shares, and the
// freedesktop trash: the per-volume ".Trash-<uid>" folders and the home trash (bound as a parameter,
// never spliced). LIKE ignores the case of ASCII letters; the names the scan's exclusions compare
// exactly are matched with GLOB, which does not.
constexpr std::string_view kRemoveTrash = R"sql(DELETE FROM incoming_queue
WHERE path LIKE '%/.Trashes/%'
   OR path LIKE '%/.Trash/%'
   OR path LIKE '%/#recycle/%'
   OR path LIKE '%/$RECYCLE.BIN/%'
   OR path GLOB '*/@Recycle/*'
   OR path GLOB '*/RECYCLER/*'
   OR path LIKE '%/.Trash-%'
   OR substr(path, 1, length(?1)) = ?1;)sql";

// Also counts rows that are leased, not yet stable or held back by a root with monitoring off, so
// a count above zero does not mean that a claim will succeed.
constexpr std::string_view kPendingCount = R"sql(SELECT COUNT(*)
FROM incoming_queue
WHERE state IN ('waiting', 'volumeUnavailable', 'metadataOnlyDone', 'pendingFullVerification');)sql";

// The states and the root test must match those of kClaim, or the date could belong to a row that
// no claim hands out. A missing stable_at counts as 0, which is due at once.
constexpr std::string_view kNextEligibility = R"sql(SELECT MIN(COALESCE(stable_at, 0))
FROM incoming_queue
WHERE state IN ('waiting', 'volumeUnavailable', 'metadataOnlyDone', 'pendingFullVerification')
  AND NOT EXISTS (SELECT 1 FROM library_roots lr WHERE lr.id=incoming_queue.root_id AND lr.monitor_enabled=0);)sql";

// Reads the columns in the order of kClaim's RETURNING list. A row without id, path or a known
// state gives nothing; other fields may be empty.
std::optional<IncomingQueueItem> queueItem(const SQLiteStatement& row) {
    auto id = row.columnText(0);
    auto path = row.columnText(1);
    const auto stateText = row.columnText(5);
    if (!id || !path || !stateText) return std::nullopt;
    const auto state = parse<IncomingProcessingState>(*stateText);
    if (!state) return std::nullopt;
    IncomingQueueItem item;
    item.id = std::move(*id);
    item.url = FileURL(std::move(*path));
    item.rootID = row.columnText(2);
    item.detectedAt = Date::fromSecondsSince1970(row.columnDouble(3));
    if (const auto stable = row.columnOptionalDouble(4)) item.stableAt = Date::fromSecondsSince1970(*stable);
    item.processingState = *state;
    item.retryCount = row.columnInt(6);
    item.fileSize = row.columnInt64(7);
    if (const auto modified = row.columnOptionalDouble(8)) item.modifiedAt = Date::fromSecondsSince1970(*modified);
    item.volumeIdentifier = row.columnText(9);
    item.fileResourceIdentifier = row.columnText(10);
    item.identityWasObserved = row.columnBool(11);
    item.revision = row.columnInt64(12);
    item.errorMessage = row.columnText(13);
    return item;
}

} // namespace

// Joins path, size and modification time, as in /in/a.mp4|100|12.5. Because the upsert keeps the
// first id of a path, the stored id may describe an earlier size or time: use the id of the item
// and do not rebuild it from the file.
std::string FingerprintStore::queueItemID(std::string_view path, std::int64_t fileSize, double modifiedAt) {
    return std::string(path) + "|" + numbers::decimal(fileSize) + "|" + numbers::shortestDecimal(modifiedAt);
}

// The shared end of the writes guarded by id and revision. False means that the row was enqueued
// or claimed anew, or is gone, and that the caller's result is out of date. The count belongs to
// the connection's latest write, so the caller must hold the lock and nothing may run in between.
bool FingerprintStore::runGuardedQueueWrite(SQLiteStatement& statement) {
    statement.run();
    return database().changes() == 1;
}

// Safe to repeat for the same path: the upsert decides from the identity captured here whether
// earlier work on the file still counts.
void FingerprintStore::enqueueIncomingFile(const FileURL& url, const std::optional<std::string>& rootID, Date detectedAt,
                                           std::optional<Date> stableAt) {
    std::lock_guard lock(databaseLock_);
    const auto identity = IncomingFileIdentity::capture(url);
    const double modifiedAt = identity.modifiedAt.secondsSince1970();
    // Without a given time, a file enqueued at second 1000 may be claimed from 1001.
    const double stable = stableAt ? stableAt->secondsSince1970() : nowSince1970() + kFirstStableDelay;
    auto statement = database().prepare(kUpsert);
    statement.bindText(1, queueItemID(url.path(), identity.fileSize, modifiedAt));
    statement.bindText(2, url.path());
    statement.bindOptionalText(3, rootID);
    statement.bindDouble(4, detectedAt.secondsSince1970());
    statement.bindDouble(5, stable);
    // This is the state that the CASE branches of the upsert fall back to.
    statement.bindText(6, rawValue(IncomingProcessingState::waiting));
    statement.bindInt64(7, identity.fileSize);
    statement.bindDouble(8, modifiedAt);
    statement.bindOptionalText(9, identity.volumeIdentifier);
    statement.bindOptionalText(10, identity.fileResourceIdentifier);
    statement.bindDouble(11, nowSince1970());
    statement.run();
}

// Claims the oldest eligible item by moving its lease and reads it in the same statement, so two
// workers cannot receive the same claim.
std::optional<IncomingQueueItem> FingerprintStore::nextQueueItemForProcessing() {
    std::lock_guard lock(databaseLock_);
    const double now = nowSince1970();
    auto statement = database().prepare(kClaim);
    statement.bindDouble(1, now + kLeaseSeconds);
    statement.bindDouble(2, now);
    statement.bindDouble(3, now);
    // A busy or failing step answers like an empty queue.
    if (statement.tryStep() != sqlite_result::row) return std::nullopt;
    // The columns have to be copied before the next step, which ends their validity.
    auto item = queueItem(statement);
    // Finish the statement so that the claim is written before the item leaves. The row comes
    // before the write: a claim that could not be written (a full disk) claims nothing, and a check
    // of its file could record nothing either.
    int finished = sqlite_result::row;
    while (finished == sqlite_result::row) finished = statement.tryStep();
    if (finished != sqlite_result::done) return std::nullopt;
    // Empty also when queueItem could not read the row. Its lease has been written all the same,
    // so the next call goes on to the row behind it.
    return item;
}

// Extends the lease from now, not from its old end: renewed at 1200, it runs to 1500. The revision
// stays, so the item remains usable for later writes. False means that the claim was lost and the
// work should stop.
bool FingerprintStore::renewQueueLease(const IncomingQueueItem& item) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("UPDATE incoming_queue SET stable_at=? WHERE id=? AND revision=?;");
    statement.bindDouble(1, nowSince1970() + kLeaseSeconds);
    statement.bindText(2, item.id);
    statement.bindInt64(3, item.revision);
    statement.run("Could not renew queue lease");
    return database().changes() == 1;
}

// For a file that changed while it was being checked: the row waits again until stableAt under its
// new identity. False leaves the row untouched, as a newer enqueue or claim already owns it.
bool FingerprintStore::deferQueueItemForIdentityChange(const IncomingQueueItem& item,
                                                       const IncomingFileIdentity& identity, Date stableAt) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kDeferForIdentity);
    statement.bindDouble(1, stableAt.secondsSince1970());
    statement.bindText(2, rawValue(IncomingProcessingState::waiting));
    statement.bindInt64(3, identity.fileSize);
    statement.bindDouble(4, identity.modifiedAt.secondsSince1970());
    statement.bindOptionalText(5, identity.volumeIdentifier);
    statement.bindOptionalText(6, identity.fileResourceIdentifier);
    statement.bindDouble(7, nowSince1970());
    statement.bindText(8, item.id);
    statement.bindInt64(9, item.revision);
    return runGuardedQueueWrite(statement);
}

// Parks the item until retryAt. It becomes eligible then even if resumeVolumeUnavailableQueueItems
// is not called, and the message stays with the row meanwhile.
bool FingerprintStore::deferQueueItemForUnavailableVolume(const IncomingQueueItem& item, Date retryAt,
                                                          const std::string& errorMessage) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kDeferForVolume);
    statement.bindDouble(1, retryAt.secondsSince1970());
    statement.bindText(2, rawValue(IncomingProcessingState::volumeUnavailable));
    statement.bindText(3, errorMessage);
    statement.bindDouble(4, nowSince1970());
    statement.bindText(5, item.id);
    statement.bindInt64(6, item.revision);
    return runGuardedQueueWrite(statement);
}

// Passing no message clears an earlier one. commitIncomingDuplicate calls this first inside its
// transaction and rolls back on false, so an outdated claim records no duplicate.
bool FingerprintStore::updateQueueItem(const IncomingQueueItem& item, IncomingProcessingState state,
                                       const std::optional<std::string>& errorMessage) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kSettle);
    statement.bindText(1, rawValue(state));
    // Only a failure adds to the retry count here; the two deferrals add to it in their own SQL.
    statement.bindInt(2, state == IncomingProcessingState::failed ? 1 : 0);
    statement.bindOptionalText(3, errorMessage);
    statement.bindDouble(4, nowSince1970());
    statement.bindText(5, item.id);
    statement.bindInt64(6, item.revision);
    return runGuardedQueueWrite(statement);
}

// Brings the parked rows of these roots back as waiting from the given time and keeps their retry
// counts. Parked rows of other roots still wait for their own retry time.
void FingerprintStore::resumeVolumeUnavailableQueueItems(const std::set<std::string>& rootIDs, Date at) {
    if (rootIDs.empty()) return;
    std::lock_guard lock(databaseLock_);
    std::string sql(kResumePrefix);
    for (std::size_t i = 0; i < rootIDs.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ");";
    auto statement = database().prepare(sql);
    statement.bindDouble(1, at.secondsSince1970());
    statement.bindText(2, rawValue(IncomingProcessingState::waiting));
    statement.bindDouble(3, nowSince1970());
    // The first three placeholders belong to the prefix, so two roots are bound at 4 and 5.
    int index = 4;
    for (const auto& id : rootIDs) statement.bindText(index++, id); // a std::set is in ascending order
    statement.run();
}

void FingerprintStore::removeSystemTrashQueueItems() {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kRemoveTrash);
    // The closing slash limits the match to what lies inside the home trash, not to a folder whose
    // name merely begins the same way. The query uses ?1 twice, so one binding is enough.
    statement.bindText(1, FileURL(containerPaths::homeTrash().lexically_normal().string()).path() + "/");
    statement.run();
}

std::int32_t FingerprintStore::pendingQueueCount() {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kPendingCount);
    return statement.nextRow() ? statement.columnInt(0) : 0;
}

// The earliest time a claim could succeed, which for leased items is the end of their lease. It
// may lie in the past, meaning that an item is due now; no date means that no eligible row exists.
std::optional<Date> FingerprintStore::nextQueueEligibilityDate() {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kNextEligibility);
    if (!statement.step()) return std::nullopt;
    const auto earliest = statement.columnOptionalDouble(0);
    if (!earliest) return std::nullopt;
    return Date::fromSecondsSince1970(*earliest);
}

} // namespace veradon
