// The agent's index preparation: which library rows still need a quick signature, probe and
// identity snapshot, the enrichment requests of the one-file check, and the postponement of files
// whose preparation failed.

#include "core/store/FingerprintStore.hpp"

#include "platform/files/handles/FileError.hpp"

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

// A file postponed at second 1000 is due again at second 1300.
constexpr double kPostponementSeconds = 300;

// Uses the same conditions as kNextSweep except for the retry time, so postponed files are counted
// although the sweep does not offer them yet. A change to what counts as prepared has to be made
// in both.
constexpr std::string_view kPreparationCount =
    "SELECT COUNT(*) FROM fingerprints f INNER JOIN library_roots lr ON lr.id=f.root_id AND lr.comparison_enabled=1\n"
    "WHERE f.is_missing=0 AND f.ignored=0 AND f.status NOT IN ('corrupt','noVideo','ignored')\n"
    "  AND (f.quick_signature IS NULL OR f.quick_version!=1 OR f.probe_ready=0 OR f.identity_snapshot IS NULL);";

// The requests drive the join (CROSS JOIN keeps them the outer loop): without that the planner may
// walk the whole library in path order to find the few requested rows.
constexpr std::string_view kNextRequest =
    "SELECT f.path FROM monitor_enrichments e CROSS JOIN fingerprints f ON f.path=e.path WHERE f.is_missing=0 AND "
    "f.preparation_retry_at<=? ORDER BY e.path LIMIT 1;";

// Rows with a retry time of 0 come first, then the postponed ones whose time has passed, the
// earliest first.
constexpr std::string_view kNextSweep =
    "SELECT f.path FROM fingerprints f INNER JOIN library_roots lr ON lr.id=f.root_id AND lr.comparison_enabled=1\n"
    "WHERE f.is_missing=0 AND f.ignored=0 AND f.status NOT IN ('corrupt','noVideo','ignored')\n"
    "  AND (f.quick_signature IS NULL OR f.quick_version!=1 OR f.probe_ready=0 OR f.identity_snapshot IS NULL)\n"
    "  AND f.preparation_retry_at <= ? ORDER BY f.preparation_retry_at,f.path LIMIT 1;";

std::optional<FileURL> firstPath(SQLiteStatement& statement) {
    if (!statement.nextRow()) return std::nullopt;
    auto path = statement.columnText(0);
    if (!path) return std::nullopt;
    return FileURL(std::move(*path));
}

} // namespace

std::int32_t FingerprintStore::indexPreparationCount() {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(kPreparationCount);
    return statement.nextRow() ? statement.columnInt(0) : 0;
}

// Requests go before the sweep and skip its tests of status, ignored flag and root, but both
// respect the retry time. Nothing is claimed: the same file is returned again until its
// preparation is stored, its request is completed or it is deferred.
std::optional<FileURL> FingerprintStore::nextIndexPreparation(bool targetedOnly) {
    std::lock_guard lock(databaseLock_);
    {
        auto request = database().prepare(kNextRequest);
        request.bindDouble(1, nowSince1970());
        if (auto url = firstPath(request)) return url;
    }
    // Here no request is due, though postponed ones may still exist.
    if (targetedOnly) return std::nullopt;
    auto sweep = database().prepare(kNextSweep);
    sweep.bindDouble(1, nowSince1970());
    return firstPath(sweep);
}

// Moves only the retry time. An enrichment request for the file stays and waits for the same time.
void FingerprintStore::deferIndexPreparation(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("UPDATE fingerprints SET preparation_retry_at=? WHERE path=?;");
    statement.bindDouble(1, nowSince1970() + kPostponementSeconds);
    statement.bindText(2, url.path());
    statement.run();
}

std::optional<VideoAsset::FileIdentitySnapshot> FingerprintStore::cachedIdentitySnapshot(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    // The stored snapshot is read only while the store has a cached state for the file.
    if (!cachedState(url)) return std::nullopt;
    auto statement = database().prepare("SELECT identity_snapshot FROM fingerprints WHERE path=?;");
    statement.bindText(1, url.path());
    if (!statement.step()) return std::nullopt;
    const auto bytes = statement.columnData(0);
    if (!bytes) return std::nullopt;
    return decodeRecord<VideoAsset::FileIdentitySnapshot>(*bytes);
}

// The snapshot must describe the file as it is now: if size, modification time, volume or resource
// identifier differs, for example because the file has grown since, this throws and stores
// nothing.
void FingerprintStore::saveIdentitySnapshot(const VideoAsset::FileIdentitySnapshot& snapshot, const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    const auto current = PersistentFileIdentity::capture(url);
    const bool describesFile = snapshot.fileSize == current.fileSize && snapshot.modifiedAt == current.modifiedAt &&
                               snapshot.volumeIdentifier == current.volumeIdentifier &&
                               snapshot.fileResourceIdentifier == current.resourceIdentifier;
    if (!describesFile) throw FileError::readUnknown();
    const auto bytes = encodeJSON(Json(snapshot));
    // The identity just compared also guards the update. The first placeholder is the one in the
    // fragment passed here.
    auto statement = identityGuardedUpdate("identity_snapshot=?", url, current);
    statement.bindData(1, bytes);
    statement.run("Could not save file identity");
}

// Stays true after the retry time has passed: a file deferred at 1000 is due from 1300, yet at
// 1400 it still counts as failed until the value is back at 0.
bool FingerprintStore::indexPreparationFailed(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    // A successful preparation (and any new save of the file) sets the postponement back to 0.
    auto statement = database().prepare("SELECT preparation_retry_at > 0 FROM fingerprints WHERE path=?;");
    statement.bindText(1, url.path());
    return statement.nextRow() && statement.columnBool(0);
}

// The stages are a set of bits, and 0 means that there is no request for the file.
std::int32_t FingerprintStore::indexEnrichmentStages(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("SELECT stages FROM monitor_enrichments WHERE path=?;");
    statement.bindText(1, url.path());
    return statement.nextRow() ? statement.columnInt(0) : 0;
}

// Removes the request with all its stages. Until then nextIndexPreparation keeps offering the path
// whenever its retry time allows.
void FingerprintStore::completeIndexEnrichment(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("DELETE FROM monitor_enrichments WHERE path=?;");
    statement.bindText(1, url.path());
    statement.run("Could not finish index preparation");
}

// Requests for one path are merged, not replaced: stages 1 followed by stages 2 leave 3, and
// asking for 1 again changes nothing.
void FingerprintStore::requestIndexEnrichment(const VideoAsset& asset, std::int32_t stages) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "INSERT INTO monitor_enrichments(path,stages) VALUES(?,?) ON CONFLICT(path) DO UPDATE SET "
        "stages=stages | excluded.stages;");
    statement.bindText(1, asset.url.path());
    statement.bindInt(2, stages);
    statement.run("Could not schedule index preparation");
}

// A stable_at of 0 makes these rows eligible for nextQueueItemForProcessing at once. They do not
// overtake older files, because the claim still orders by detection time.
void FingerprintStore::expeditePendingVerifications() {
    std::lock_guard lock(databaseLock_);
    database().execute("UPDATE incoming_queue SET stable_at=0 WHERE state='pendingFullVerification';");
}

} // namespace veradon
