/*
 * Opens the store's SQLite file, brings its schema up to date and provides the JSON and
 * monitor-value helpers that the store's operations share. The constructor connects, then
 * migrate() asks schemaIsCurrent() whether there is work. If there is, text fingerprints first
 * become binary records in small transactions, and the schema steps follow in one transaction.
 * Those steps depend on their order: tables first, then added columns, then the indexes and
 * updates that use the columns. They can be repeated on a file that already has part of the
 * schema. Nothing here takes databaseLock().
 */
#include "core/store/FingerprintStore.hpp"

#include <utility>

#include "core/base/SharedAppContainer.hpp"
#include "core/store/FingerprintBlob.hpp"
#include "core/store/LibraryRootPaths.hpp"
#include "core/store/PreparedReads.hpp"
#include "core/store/ReadingConnections.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {

namespace {

// Fingerprint algorithm version that new cache rows default to.
constexpr std::string_view kFingerprintVersionDefault = "6";

// Only the base columns; runFirstMigrationStep adds the others one by one. IF NOT EXISTS leaves an
// existing table exactly as it is, so a new column belongs in an addColumnIfMissing call: written
// only here, it would never reach files that already have the table.
constexpr std::string_view kCreateFingerprints = R"sql(CREATE TABLE IF NOT EXISTS fingerprints (
    path TEXT PRIMARY KEY NOT NULL,
    id TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    modified_at REAL NOT NULL,
    metadata_json BLOB NOT NULL,
    exact_hash TEXT NOT NULL,
    fast_fingerprint_json BLOB NOT NULL,
    verification_fingerprint_json BLOB,
    updated_at REAL NOT NULL
);)sql";

// COALESCE keeps the time of a row that already has one, so a repeated run does not restart how
// long it has been missing.
constexpr std::string_view kMarkRowsWithoutIdentityMissing = R"sql(UPDATE fingerprints
SET is_missing = 1, missing_since = COALESCE(missing_since, strftime('%s','now'))
WHERE is_missing = 0 AND (volume_identifier IS NULL OR file_resource_identifier IS NULL);)sql";

constexpr std::string_view kCreateLibraryRoots = R"sql(CREATE TABLE IF NOT EXISTS library_roots (
    id TEXT PRIMARY KEY NOT NULL,
    bookmark_data BLOB NOT NULL,
    display_name TEXT NOT NULL,
    path TEXT NOT NULL UNIQUE,
    monitor_enabled INTEGER NOT NULL DEFAULT 0,
    comparison_enabled INTEGER NOT NULL DEFAULT 1,
    last_event_id INTEGER,
    last_indexed_at REAL,
    updated_at REAL NOT NULL
);)sql";

// The path is UNIQUE beside the id key, so one file cannot wait in two rows under different ids.
// The columns that runFirstMigrationStep also adds separately are there for tables created without
// them.
constexpr std::string_view kCreateIncomingQueue = R"sql(CREATE TABLE IF NOT EXISTS incoming_queue (
    id TEXT PRIMARY KEY NOT NULL,
    path TEXT NOT NULL UNIQUE,
    root_id TEXT,
    detected_at REAL NOT NULL,
    stable_at REAL,
    state TEXT NOT NULL,
    retry_count INTEGER NOT NULL DEFAULT 0,
    file_size INTEGER NOT NULL DEFAULT 0,
    modified_at REAL NOT NULL DEFAULT 0,
    volume_identifier TEXT,
    file_resource_identifier TEXT,
    identity_observed INTEGER NOT NULL DEFAULT 0,
    revision INTEGER NOT NULL DEFAULT 0,
    error_message TEXT,
    updated_at REAL NOT NULL
);)sql";

// No foreign key ties scan_items to scan_runs: deleting a run leaves its items behind unless they
// are deleted as well.
constexpr std::string_view kCreateEventsRunsAndItems = R"sql(CREATE TABLE IF NOT EXISTS incoming_duplicate_events (
    id TEXT PRIMARY KEY NOT NULL,
    event_json BLOB NOT NULL,
    created_at REAL NOT NULL,
    review_state TEXT NOT NULL,
    new_asset_path TEXT NOT NULL,
    updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS scan_runs (
    id TEXT PRIMARY KEY NOT NULL,
    roots_json BLOB NOT NULL,
    discovered_paths_json BLOB,
    status TEXT NOT NULL,
    started_at REAL NOT NULL,
    updated_at REAL NOT NULL,
    completed_at REAL,
    current_phase TEXT,
    current_file TEXT,
    discovered_videos INTEGER NOT NULL DEFAULT 0,
    analyzed_videos INTEGER NOT NULL DEFAULT 0,
    screening_videos INTEGER NOT NULL DEFAULT 0,
    screened_videos INTEGER NOT NULL DEFAULT 0,
    candidate_videos INTEGER NOT NULL DEFAULT 0,
    fingerprinted_videos INTEGER NOT NULL DEFAULT 0,
    candidate_pairs INTEGER NOT NULL DEFAULT 0,
    verified_pairs INTEGER NOT NULL DEFAULT 0,
    probable_groups INTEGER NOT NULL DEFAULT 0,
    error_message TEXT
);
CREATE TABLE IF NOT EXISTS scan_items (
    run_id TEXT NOT NULL,
    path TEXT NOT NULL,
    stage TEXT NOT NULL,
    updated_at REAL NOT NULL,
    PRIMARY KEY (run_id, path, stage)
);)sql";

// Several of these columns (status, root_id, duration_seconds, the two identifiers) are not in the
// base table, so this text fails unless the missing columns were added before it runs.
constexpr std::string_view kCreateFirstStepIndexes = R"sql(
CREATE INDEX IF NOT EXISTS fingerprints_exact_hash ON fingerprints(exact_hash);
CREATE INDEX IF NOT EXISTS fingerprints_status ON fingerprints(status);
CREATE INDEX IF NOT EXISTS fingerprints_root_duration ON fingerprints(root_id, duration_seconds);
CREATE INDEX IF NOT EXISTS fingerprints_duration ON fingerprints(duration_seconds);
CREATE INDEX IF NOT EXISTS fingerprints_file_size ON fingerprints(file_size);
CREATE INDEX IF NOT EXISTS fingerprints_file_identity ON fingerprints(volume_identifier, file_resource_identifier);
CREATE INDEX IF NOT EXISTS incoming_queue_state ON incoming_queue(state, stable_at, detected_at);
CREATE INDEX IF NOT EXISTS incoming_duplicate_events_created ON incoming_duplicate_events(created_at);
CREATE INDEX IF NOT EXISTS scan_runs_status_updated ON scan_runs(status, updated_at);
CREATE INDEX IF NOT EXISTS scan_items_run_path ON scan_items(run_id, path);)sql";

// The fingerprint indexes name columns that runMonitorSchemaStep adds just before. Those with a
// WHERE are partial: SQLite considers one only for a query whose own condition implies the
// index's, so a lookup's condition and its index have to change together.
constexpr std::string_view kCreateMonitorSchema = R"sql(
CREATE TABLE IF NOT EXISTS monitor_enrichments (
    path TEXT PRIMARY KEY,
    stages INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS monitor_values (
    key TEXT PRIMARY KEY,
    value BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS monitor_commands (
    id TEXT PRIMARY KEY,
    payload BLOB NOT NULL,
    acknowledged_at REAL
);
CREATE TABLE IF NOT EXISTS monitor_outbox (
    event_id TEXT PRIMARY KEY,
    enqueued_at REAL NOT NULL,
    batch_id TEXT,
    delivered_at REAL
);
CREATE TABLE IF NOT EXISTS monitor_batches (
    id TEXT PRIMARY KEY,
    event_ids BLOB NOT NULL,
    created_at REAL NOT NULL,
    delivered_at REAL
);
CREATE INDEX IF NOT EXISTS fingerprints_root_path ON fingerprints(root_id, path);
CREATE INDEX IF NOT EXISTS fingerprints_size_signature ON fingerprints(file_size, quick_signature);
CREATE INDEX IF NOT EXISTS fingerprints_missing_signature_size ON fingerprints(file_size)
    WHERE quick_signature IS NULL OR quick_version IS NULL OR quick_version!=1;
CREATE INDEX IF NOT EXISTS monitor_outbox_pending ON monitor_outbox(delivered_at, batch_id, enqueued_at);
CREATE INDEX IF NOT EXISTS fingerprints_preparation ON fingerprints(preparation_retry_at,path)
    WHERE is_missing=0 AND ignored=0 AND (quick_signature IS NULL OR quick_version!=1 OR probe_ready=0 OR identity_snapshot IS NULL);
CREATE INDEX IF NOT EXISTS monitor_commands_pending ON monitor_commands(acknowledged_at);)sql";

// Both updates have no WHERE and overwrite every row, so they may run only once per file. A root
// the user later excluded, for example, has monitor_enabled 0; a second run would turn its choice
// from 'excluded' back to 'automatic'.
constexpr std::string_view kDeriveMonitorColumns = R"sql(
UPDATE library_roots SET monitoring_choice = CASE WHEN monitor_enabled = 1 THEN 'included' ELSE 'automatic' END;
UPDATE fingerprints SET probe_ready = CASE WHEN status IN ('fingerprinted','verified') THEN 1 ELSE 0 END;)sql";

// An index on an expression: a query gains from it only when it uses the same COALESCE and asks
// for is_missing=1. A missing row without missing_since is aged by updated_at.
constexpr std::string_view kCreateRetentionIndex =
    "CREATE INDEX IF NOT EXISTS fingerprints_missing_retention ON fingerprints(COALESCE(missing_since,updated_at)) "
    "WHERE is_missing=1;";

// Every column the candidate lookup reads, the duration first: a duration's rows are listed from the
// index alone. The columns added to the table over time lie behind each row's large fingerprint
// records, so reading them from the table walks every record's overflow pages.
constexpr std::string_view kCandidateRowsIndexColumns =
    " ON fingerprints(duration_seconds, is_missing, ignored, "
    "status, fingerprint_version, root_id, path, id, file_size, modified_at, exact_hash, protected, error_message, "
    "volume_identifier, file_resource_identifier, updated_at);";

// The key in monitor_values that records that kDeriveMonitorColumns has run. It is stored in
// users' files, so renaming it would let those updates run again on a file that repeats the step.
constexpr std::string_view kSchemaFlagKey = "schema.v2";
constexpr std::string_view kCarriedBatchesColumn = "carried_json";
// Set on every root when the cache is emptied: the root's next whole-root reconciliation records the
// videos it finds, without cache rows, in `monitor_baseline` as what was there before.
constexpr std::string_view kBaselineColumn = "baseline_pending";
constexpr std::string_view kCreateBaseline = R"sql(CREATE TABLE IF NOT EXISTS monitor_baseline (
    path TEXT PRIMARY KEY NOT NULL,
    root_id TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    modified_at REAL NOT NULL
);)sql";

// One row's outcome, held until the batch's SELECT has ended and the updates can begin. When both
// records are absent the row is not written at all.
struct RewrittenFingerprints {
    // Left at 0 by rewritten(), which never sees the row's id; compactTextFingerprints fills it
    // in.
    std::int64_t rowid = 0;
    std::optional<std::vector<std::uint8_t>> fast;         // nothing: stays as stored
    std::optional<std::vector<std::uint8_t>> verification; // nothing: stays as stored
};

// The records of a row's fingerprints that are stored as text and decode; the verification one
// names the frames it shares with the fast one.
RewrittenFingerprints rewritten(const std::optional<std::vector<std::uint8_t>>& fastBytes,
                                const std::optional<std::vector<std::uint8_t>>& verificationBytes) {
    RewrittenFingerprints result;
    std::optional<VisualFingerprint> fast;
    try {
        // The fast fingerprint is decoded even when it is already a record, because the
        // verification record below may refer to its frames.
        if (fastBytes) fast = FingerprintBlob::decode(*fastBytes);
        if (fast && FingerprintBlob::isText(*fastBytes)) result.fast = FingerprintBlob::encode(*fast);
    } catch (const json::JsonError&) {
        // Without a decoded fast fingerprint, the verification one is encoded against nothing and
        // holds all its frames itself, so it never refers to frames that cannot be read back.
        fast.reset();
    }
    // A separate try, so that one damaged fingerprint does not keep the other from being
    // rewritten. A verification fingerprint that is already a record stays valid when the fast one
    // changes form, since the frames it refers to by index keep their order and content.
    try {
        if (verificationBytes && FingerprintBlob::isText(*verificationBytes)) {
            result.verification =
                FingerprintBlob::encode(FingerprintBlob::decode(*verificationBytes), fast ? &*fast : nullptr);
        }
    } catch (const json::JsonError&) {
        result.verification.reset();
    }
    return result;
}

} // namespace

// databaseURL_ is declared before database_ and so is initialized first; the connection opens the
// path from the member because the argument may already have been moved from.
FingerprintStore::FingerprintStore(std::optional<std::filesystem::path> databaseURL)
    : databaseURL_(databaseURL ? std::move(*databaseURL) : defaultDatabaseURL()),
      database_(std::make_unique<SQLiteDatabase>(databaseURL_)) {
    migrate();
    // Asked after the migration rather than assumed: a file of a later version is left as it is
    // and may lack this index, and a lookup naming an index that does not exist would fail.
    hasCandidateRowsIndex_ = indexExists(kCandidateRowsIndex);
}

std::filesystem::path FingerprintStore::defaultDatabaseURL() {
    return databasePath(SharedAppContainer::applicationSupportDirectory().fsPath());
}

// Defined here because the header only forward-declares LibraryRootPaths, PreparedReads and
// ReadingConnections, and their unique_ptr members need the complete types to be destroyed.
// Members go in reverse order of declaration, so the compiled lookups are gone before the
// connection they belong to.
FingerprintStore::~FingerprintStore() = default;

std::filesystem::path FingerprintStore::databasePath(const std::filesystem::path& folder) {
    return folder / kDatabaseFileName;
}

std::string FingerprintStore::normalizedPath(std::string_view path) { return containerPaths::normalizedPath(path); }

// ---- coders and monitor values -----------------------------------------------------------------

std::vector<std::uint8_t> FingerprintStore::encodeJSON(const Json& value) {
    const std::string text = json::dump(value);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Json FingerprintStore::decodeJSON(std::span<const std::uint8_t> bytes) {
    return json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Json> FingerprintStore::monitorJSON(std::string_view key) {
    auto statement = database().prepare("SELECT value FROM monitor_values WHERE key=?;");
    // Parameters are numbered from 1 but result columns from 0, as in SQLite's C interface.
    statement.bindText(1, key);
    if (!statement.nextRow()) return std::nullopt;
    const auto bytes = statement.columnData(0);
    if (!bytes) {
        // NULL reads as no value; a zero-length blob is no JSON at all.
        if (statement.columnIsNull(0)) return std::nullopt;
        throw json::JsonError("empty JSON value for key \"" + std::string(key) + "\"");
    }
    return decodeJSON(*bytes);
}

// Inserts or replaces in one statement, so there is no moment at which the key is absent. It opens
// no transaction of its own and joins the caller's, which runMonitorSchemaStep relies on.
void FingerprintStore::setMonitorJSON(std::string_view key, const Json& value) {
    const auto bytes = encodeJSON(value);
    auto statement = database().prepare(
        "INSERT INTO monitor_values(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value;");
    statement.bindText(1, key);
    statement.bindData(2, bytes);
    statement.run();
}

// ---- migration ---------------------------------------------------------------------------------
// Runs in the initializer, before the store is shared, so without the lock. Every read here is
// strict: a failed step is an error, never "no row", so a transient failure cannot make a current
// file look old and re-run steps that reset the user's choices.

int FingerprintStore::readUserVersion() {
    // A newly created SQLite file reports 0, which sends it through every migration step.
    auto statement = database().prepare("PRAGMA user_version;");
    if (!statement.nextRow()) return 0;
    return statement.columnInt(0);
}

// A file of the current version may still lack `monitor_batches.carried_json` (written before
// batches named the batches they carry) and the candidate rows' index; a later version is left as
// it is.
bool FingerprintStore::schemaIsCurrent() {
    const int version = readUserVersion();
    // A later version counts as current and an earlier one does not; only an equal version goes on
    // to the checks below. With kSchemaVersion 9, version 10 gives true and version 8 false.
    if (version != kSchemaVersion) return version > kSchemaVersion;
    // Asking for one column of monitor_baseline also tells whether the table exists, as
    // columnExists gives false for a missing table. Anything migrate() adds to version 9 files has
    // to be checked here too, or files already at that version never receive it.
    return columnExists(kCarriedBatchesColumn, "monitor_batches") && columnExists(kBaselineColumn, "library_roots") &&
           columnExists("path", "monitor_baseline") && indexExists(kCandidateRowsIndex);
}

// Brings the file to version 9 or leaves it alone. The schema changes, the derived values and the
// version number commit together, so a step that throws leaves the earlier schema and version for
// the next opening to start from.
void FingerprintStore::migrate() {
    if (schemaIsCurrent()) return;
    // Before the schema's transaction, in short ones of its own: another connection waits for
    // one batch at a time, never for the whole table.
    if (readUserVersion() < 9) compactTextFingerprints();

    SQLiteDatabase::Transaction transaction(database());
    // Another connection may have migrated the file while this one waited for the write lock.
    if (!schemaIsCurrent()) {
        const int version = readUserVersion();
        // Version 0 to 4 runs all three steps and version 5 to 8 only the last. A version 9 file
        // that lacks a column, table or index skips them and takes just the additions below.
        if (version < kSchemaVersion) {
            if (version <= 4) {
                runFirstMigrationStep();
                runMonitorSchemaStep();
            }
            runVersion8Step();
        }
        addColumnIfMissing(kCarriedBatchesColumn, "BLOB", "monitor_batches");
        addColumnIfMissing(kBaselineColumn, "INTEGER NOT NULL DEFAULT 0", "library_roots");
        database().execute(kCreateBaseline);
        // IF NOT EXISTS goes by name alone: changing the column list under the same name would
        // leave existing files with the old index.
        database().execute("CREATE INDEX IF NOT EXISTS " + std::string(kCandidateRowsIndex) +
                           std::string(kCandidateRowsIndexColumns));
        // The number has to equal kSchemaVersion, or the file would never count as current and
        // would be migrated at every opening. SQLite keeps user_version in the database file, so
        // it rolls back with the transaction.
        database().execute("PRAGMA user_version=9;");
    }
    transaction.commit();
}

void FingerprintStore::runFirstMigrationStep() {
    database().execute(kCreateFingerprints);
    // A named string because the array below holds string_views: a temporary would be gone by the
    // time the loop reads it. The text becomes "INTEGER NOT NULL DEFAULT 6", and rows already in
    // the table read as version 6 too.
    const std::string versionDefault = "INTEGER NOT NULL DEFAULT " + std::string(kFingerprintVersionDefault);
    const std::pair<std::string_view, std::string_view> fingerprintColumns[] = {
        {"status", "TEXT NOT NULL DEFAULT 'metadataOK'"},
        {"fingerprint_version", versionDefault},
        {"ignored", "INTEGER NOT NULL DEFAULT 0"},
        {"protected", "INTEGER NOT NULL DEFAULT 0"},
        {"error_message", "TEXT"},
        {"root_id", "TEXT"},
        {"duration_seconds", "REAL"},
        {"width", "INTEGER"},
        {"height", "INTEGER"},
        {"bitrate", "REAL"},
        {"codec", "TEXT"},
        {"creation_at", "REAL"},
        {"is_missing", "INTEGER NOT NULL DEFAULT 0"},
        {"last_seen_at", "REAL"},
        {"volume_identifier", "TEXT"},
        {"file_resource_identifier", "TEXT"},
        {"missing_since", "REAL"},
    };
    for (const auto& [column, definition] : fingerprintColumns) addColumnIfMissing(column, definition);
    // Needs the columns added above. In a table that has only now gained the identifier columns
    // they are NULL in every row, so all its rows are marked missing.
    database().execute(kMarkRowsWithoutIdentityMissing);

    database().execute(kCreateLibraryRoots);
    addColumnIfMissing("comparison_enabled", "INTEGER NOT NULL DEFAULT 1", "library_roots");

    database().execute(kCreateIncomingQueue);
    addColumnIfMissing("volume_identifier", "TEXT", "incoming_queue");
    addColumnIfMissing("file_resource_identifier", "TEXT", "incoming_queue");
    addColumnIfMissing("identity_observed", "INTEGER NOT NULL DEFAULT 0", "incoming_queue");
    addColumnIfMissing("revision", "INTEGER NOT NULL DEFAULT 0", "incoming_queue");

    database().execute(kCreateEventsRunsAndItems);
    database().execute(kCreateFirstStepIndexes);
}

// Adds what the monitor tables and their indexes need, then fills the new columns from the older
// ones once. The columns come first because kCreateMonitorSchema builds indexes on them.
void FingerprintStore::runMonitorSchemaStep() {
    addColumnIfMissing("identity_snapshot", "BLOB");
    addColumnIfMissing("quick_signature", "TEXT");
    addColumnIfMissing("quick_version", "INTEGER");
    addColumnIfMissing("probe_ready", "INTEGER NOT NULL DEFAULT 0");
    addColumnIfMissing("preparation_retry_at", "REAL NOT NULL DEFAULT 0");
    addColumnIfMissing("monitoring_choice", "TEXT NOT NULL DEFAULT 'automatic'", "library_roots");
    addColumnIfMissing("event_volume_id", "TEXT", "library_roots");
    database().execute(kCreateMonitorSchema);

    // Readable only now that monitor_values exists. The flag is written in the same transaction as
    // the updates it stands for, so neither is kept without the other.
    if (monitorValue<bool>(kSchemaFlagKey).value_or(false)) return;
    database().execute(kDeriveMonitorColumns);
    setMonitorValue(kSchemaFlagKey, true);
}

void FingerprintStore::runVersion8Step() {
    database().execute(kCreateRetentionIndex);
    // The default applies to existing rows as well, so every root already in the file starts with
    // its initial reconciliation pending.
    addColumnIfMissing("initial_reconciliation_pending", "INTEGER NOT NULL DEFAULT 1", "library_roots");
    addColumnIfMissing("attempted_at", "REAL", "monitor_batches");
}

// Fingerprints written as JSON text (every row of a file before version 9) become records: each
// frame stored once, as bytes. A row whose text does not decode is left as it is, for the reads to
// treat as they always have. Content-preserving, so a migration that fails later loses nothing.
void FingerprintStore::compactTextFingerprints() {
    // This runs before the steps that create tables, so a new file has no fingerprints table yet
    // and there is nothing to rewrite.
    if (!columnExists("fast_fingerprint_json", "fingerprints") ||
        !columnExists("verification_fingerprint_json", "fingerprints")) {
        return;
    }
    // A value whose first byte is 00 is taken as a record already. A NULL verification fingerprint
    // compares as NULL, which does not select the row, so such a row is chosen by its fast
    // fingerprint alone.
    constexpr std::string_view textRows =
        " FROM fingerprints WHERE rowid>?1 AND (substr(fast_fingerprint_json,1,1)<>x'00' OR "
        "substr(verification_fingerprint_json,1,1)<>x'00')";
    constexpr int batchSize = 64;
    // The last rowid looked at. A row that does not decode still matches textRows after its batch,
    // so without this moving bound the loop would fetch it again forever.
    std::int64_t after = 0;
    for (;;) {
        {
            // Looked for without the write lock first: a file with nothing to rewrite takes none.
            auto any = database().prepare("SELECT 1" + std::string(textRows) + " LIMIT 1;");
            any.bindInt64(1, after);
            if (!any.nextRow()) return;
        }
        SQLiteDatabase::Transaction transaction(database());
        // Collected first and written once the SELECT is out of scope: SQLite does not define what
        // a running query sees of rows changed in its own table.
        std::vector<RewrittenFingerprints> rewrites;
        int count = 0;
        {
            auto rows = database().prepare("SELECT rowid,fast_fingerprint_json,verification_fingerprint_json" +
                                           std::string(textRows) + " ORDER BY rowid LIMIT " +
                                           std::to_string(batchSize) + ";");
            rows.bindInt64(1, after);
            while (rows.nextRow()) {
                // Counts every row fetched, including those that do not decode, because the count
                // tells whether the batch was full. Counting only rewrites would end the loop
                // early at a batch with one damaged row.
                ++count;
                after = rows.columnInt64(0);
                RewrittenFingerprints rewrite = rewritten(rows.columnData(1), rows.columnData(2));
                rewrite.rowid = after;
                if (rewrite.fast || rewrite.verification) rewrites.push_back(std::move(rewrite));
            }
        }
        for (const auto& rewrite : rewrites) {
            // A record that is absent is bound as NULL, and COALESCE then keeps the stored column.
            auto update = database().prepare(
                "UPDATE fingerprints SET fast_fingerprint_json=COALESCE(?1,fast_fingerprint_json),"
                "verification_fingerprint_json=COALESCE(?2,verification_fingerprint_json) WHERE rowid=?3;");
            update.bindOptionalData(1, rewrite.fast);
            update.bindOptionalData(2, rewrite.verification);
            update.bindInt64(3, rewrite.rowid);
            update.run();
        }
        transaction.commit();
        // A short batch was the last. With 130 text rows the batches are 64, 64 and 2, and the
        // third returns here; with 128 the second is full, and the next search finds no row and
        // returns.
        if (count < batchSize) return;
    }
}

bool FingerprintStore::columnExists(std::string_view column, std::string_view table) {
    auto statement = database().prepare("PRAGMA table_info(" + std::string(table) + ");");
    while (statement.nextRow()) {
        if (statement.columnText(1) == column) return true;
    }
    return false;
}

bool FingerprintStore::indexExists(std::string_view index) {
    auto statement = database().prepare("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?;");
    statement.bindText(1, index);
    return statement.nextRow();
}

// SQLite has no ADD COLUMN IF NOT EXISTS, hence the check first. The table must already exist,
// since for a missing one the check gives false and ALTER TABLE fails. A NOT NULL definition needs
// a default other than NULL, or SQLite refuses to add the column.
void FingerprintStore::addColumnIfMissing(std::string_view column, std::string_view definition, std::string_view table) {
    if (columnExists(column, table)) return;
    database().execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                       std::string(definition) + ";");
}

} // namespace veradon
