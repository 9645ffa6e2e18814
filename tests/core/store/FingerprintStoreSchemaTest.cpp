/*
 * Checks the database schema that opening a store creates or upgrades to, starting from new files,
 * files of older user versions and current files that lack a part. The upgrade runs inside the
 * store's constructor, so the usual pattern is to prepare a file, open and drop a store in its own
 * block, and then inspect the file through a plain connection. Tables and indexes are compared
 * with a shape written by hand or derived from the file itself, and sample rows show which values
 * an upgrade must fix and which it must keep. Further tests cover a failed upgrade, two
 * connections competing to upgrade one file, path normalising and the default location.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/store/FingerprintBlob.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/FingerprintFixtures.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using veradon::test::rowsOf;
using veradon::test::SchemaShape;
using veradon::test::schemaOf;
using veradon::test::TempDir;
using veradon::test::userVersion;
using veradon::test::valueOf;

namespace {

// Shared by the full schema and the test of versions 5 to 7. The order of the columns is part of
// the comparison and matters in use, since SQLite can search an index only by its leading columns.
constexpr const char* kCandidateRowsIndex =
    "fingerprints(duration_seconds,is_missing,ignored,status,fingerprint_version,root_id,path,id,file_size,modified_at,"
    "exact_hash,protected,error_message,volume_identifier,file_resource_identifier,updated_at)";

// The complete schema at user version 8, written out independently of the migration code.
// Columns: "name type notnull default pk".
SchemaShape expectedSchema() {
    SchemaShape s;
    // A dash means no default. For example, "fingerprint_version INTEGER 1 6 0" is an integer
    // column that is NOT NULL, defaults to 6 and is not part of the primary key.
    s.tables["fingerprints"] = {
        "path TEXT 1 - 1",
        "id TEXT 1 - 0",
        "file_size INTEGER 1 - 0",
        "modified_at REAL 1 - 0",
        "metadata_json BLOB 1 - 0",
        "exact_hash TEXT 1 - 0",
        "fast_fingerprint_json BLOB 1 - 0",
        "verification_fingerprint_json BLOB 0 - 0",
        "updated_at REAL 1 - 0",
        "status TEXT 1 'metadataOK' 0",
        "fingerprint_version INTEGER 1 6 0",
        "ignored INTEGER 1 0 0",
        "protected INTEGER 1 0 0",
        "error_message TEXT 0 - 0",
        "root_id TEXT 0 - 0",
        "duration_seconds REAL 0 - 0",
        "width INTEGER 0 - 0",
        "height INTEGER 0 - 0",
        "bitrate REAL 0 - 0",
        "codec TEXT 0 - 0",
        "creation_at REAL 0 - 0",
        "is_missing INTEGER 1 0 0",
        "last_seen_at REAL 0 - 0",
        "volume_identifier TEXT 0 - 0",
        "file_resource_identifier TEXT 0 - 0",
        "missing_since REAL 0 - 0",
        "identity_snapshot BLOB 0 - 0",
        "quick_signature TEXT 0 - 0",
        "quick_version INTEGER 0 - 0",
        "probe_ready INTEGER 1 0 0",
        "preparation_retry_at REAL 1 0 0",
    };
    // The UNIQUE entry is a table constraint, not a column, and is listed after the columns. Code
    // that adds an expected column has to insert it before this entry.
    s.tables["library_roots"] = {
        "id TEXT 1 - 1",
        "bookmark_data BLOB 1 - 0",
        "display_name TEXT 1 - 0",
        "path TEXT 1 - 0",
        "monitor_enabled INTEGER 1 0 0",
        "comparison_enabled INTEGER 1 1 0",
        "last_event_id INTEGER 0 - 0",
        "last_indexed_at REAL 0 - 0",
        "updated_at REAL 1 - 0",
        "monitoring_choice TEXT 1 'automatic' 0",
        "event_volume_id TEXT 0 - 0",
        "initial_reconciliation_pending INTEGER 1 1 0",
        "baseline_pending INTEGER 1 0 0",
        "UNIQUE(path)",
    };
    s.tables["incoming_queue"] = {
        "id TEXT 1 - 1",
        "path TEXT 1 - 0",
        "root_id TEXT 0 - 0",
        "detected_at REAL 1 - 0",
        "stable_at REAL 0 - 0",
        "state TEXT 1 - 0",
        "retry_count INTEGER 1 0 0",
        "file_size INTEGER 1 0 0",
        "modified_at REAL 1 0 0",
        "volume_identifier TEXT 0 - 0",
        "file_resource_identifier TEXT 0 - 0",
        "identity_observed INTEGER 1 0 0",
        "revision INTEGER 1 0 0",
        "error_message TEXT 0 - 0",
        "updated_at REAL 1 - 0",
        "UNIQUE(path)",
    };
    s.tables["incoming_duplicate_events"] = {
        "id TEXT 1 - 1",         "event_json BLOB 1 - 0",     "created_at REAL 1 - 0",
        "review_state TEXT 1 - 0", "new_asset_path TEXT 1 - 0", "updated_at REAL 1 - 0",
    };
    s.tables["scan_runs"] = {
        "id TEXT 1 - 1",
        "roots_json BLOB 1 - 0",
        "discovered_paths_json BLOB 0 - 0",
        "status TEXT 1 - 0",
        "started_at REAL 1 - 0",
        "updated_at REAL 1 - 0",
        "completed_at REAL 0 - 0",
        "current_phase TEXT 0 - 0",
        "current_file TEXT 0 - 0",
        "discovered_videos INTEGER 1 0 0",
        "analyzed_videos INTEGER 1 0 0",
        "screening_videos INTEGER 1 0 0",
        "screened_videos INTEGER 1 0 0",
        "candidate_videos INTEGER 1 0 0",
        "fingerprinted_videos INTEGER 1 0 0",
        "candidate_pairs INTEGER 1 0 0",
        "verified_pairs INTEGER 1 0 0",
        "probable_groups INTEGER 1 0 0",
        "error_message TEXT 0 - 0",
    };
    // The last number is the position within the primary key, so the key here is run, path and
    // stage together. That is what reduces a repeated stage record to one row.
    s.tables["scan_items"] = {
        "run_id TEXT 1 - 1",
        "path TEXT 1 - 2",
        "stage TEXT 1 - 3",
        "updated_at REAL 1 - 0",
    };
    // The 0 beside a primary key is right: SQLite allows NULL in a non-integer primary key unless
    // the column is also declared NOT NULL, and these monitor tables do not declare it.
    s.tables["monitor_enrichments"] = {"path TEXT 0 - 1", "stages INTEGER 1 - 0"};
    s.tables["monitor_values"] = {"key TEXT 0 - 1", "value BLOB 1 - 0"};
    s.tables["monitor_commands"] = {"id TEXT 0 - 1", "payload BLOB 1 - 0", "acknowledged_at REAL 0 - 0"};
    s.tables["monitor_outbox"] = {"event_id TEXT 0 - 1", "enqueued_at REAL 1 - 0", "batch_id TEXT 0 - 0",
                                  "delivered_at REAL 0 - 0"};
    s.tables["monitor_batches"] = {"id TEXT 0 - 1", "event_ids BLOB 1 - 0", "created_at REAL 1 - 0",
                                   "delivered_at REAL 0 - 0", "attempted_at REAL 0 - 0", "carried_json BLOB 0 - 0"};
    s.tables["monitor_baseline"] = {"path TEXT 1 - 1", "root_id TEXT 1 - 0", "file_size INTEGER 1 - 0",
                                    "modified_at REAL 1 - 0"};

    // Maps each index name to its table, its columns in order and, for a partial index, its
    // condition. The marker <expr> stands where an index is built on an expression and has no
    // column name. Conditions are compared as text, and they matter in use because SQLite picks a
    // partial index only for queries whose own condition implies it.
    s.indexes = {
        {"fingerprints_exact_hash", "fingerprints(exact_hash)"},
        {"fingerprints_status", "fingerprints(status)"},
        {"fingerprints_root_duration", "fingerprints(root_id,duration_seconds)"},
        {"fingerprints_duration", "fingerprints(duration_seconds)"},
        {"fingerprints_file_size", "fingerprints(file_size)"},
        {"fingerprints_file_identity", "fingerprints(volume_identifier,file_resource_identifier)"},
        {"incoming_queue_state", "incoming_queue(state,stable_at,detected_at)"},
        {"incoming_duplicate_events_created", "incoming_duplicate_events(created_at)"},
        {"scan_runs_status_updated", "scan_runs(status,updated_at)"},
        {"scan_items_run_path", "scan_items(run_id,path)"},
        {"fingerprints_root_path", "fingerprints(root_id,path)"},
        {"fingerprints_size_signature", "fingerprints(file_size,quick_signature)"},
        {"fingerprints_missing_signature_size",
         "fingerprints(file_size) WHERE quick_signature IS NULL OR quick_version IS NULL OR quick_version!=1"},
        {"monitor_outbox_pending", "monitor_outbox(delivered_at,batch_id,enqueued_at)"},
        {"fingerprints_preparation",
         "fingerprints(preparation_retry_at,path) WHERE is_missing=0 AND ignored=0 AND (quick_signature IS NULL OR "
         "quick_version!=1 OR probe_ready=0 OR identity_snapshot IS NULL)"},
        {"monitor_commands_pending", "monitor_commands(acknowledged_at)"},
        {"fingerprints_missing_retention", "fingerprints(<expr>) WHERE is_missing=1"},
        {"fingerprints_candidate_rows", kCandidateRowsIndex},
    };
    return s;
}

// Builds a fixture file from an SQL script with a plain connection.
void writeFixture(const std::filesystem::path& path, const std::string& script) {
    SQLiteDatabase db(path);
    db.execute(script);
}

std::filesystem::path storePath(const TempDir& dir) { return FingerprintStore::databasePath(dir.path()); }

// A file of an older version (4) that already had some of the later columns, with rows that the
// migration has to fix.
constexpr const char* kVersion4Script = R"sql(
CREATE TABLE fingerprints (
    path TEXT PRIMARY KEY NOT NULL, id TEXT NOT NULL, file_size INTEGER NOT NULL, modified_at REAL NOT NULL,
    metadata_json BLOB NOT NULL, exact_hash TEXT NOT NULL, fast_fingerprint_json BLOB NOT NULL,
    verification_fingerprint_json BLOB, updated_at REAL NOT NULL,
    status TEXT NOT NULL DEFAULT 'metadataOK', is_missing INTEGER NOT NULL DEFAULT 0,
    volume_identifier TEXT, file_resource_identifier TEXT, missing_since REAL);
INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, fast_fingerprint_json,
                          updated_at, status, is_missing, volume_identifier, file_resource_identifier, missing_since) VALUES
    ('/v/ok.mov', 'a', 1, 1, x'7B7D', '', x'7B7D', 1, 'fingerprinted', 0, 'uuid:V', 'number:1', NULL),
    ('/v/noid.mov', 'b', 1, 1, x'7B7D', '', x'7B7D', 1, 'metadataOK', 0, 'uuid:V', NULL, NULL),
    ('/v/gone.mov', 'c', 1, 1, x'7B7D', '', x'7B7D', 1, 'verified', 0, NULL, NULL, 12345.0),
    ('/v/already.mov', 'd', 1, 1, x'7B7D', '', x'7B7D', 1, 'metadataOK', 1, NULL, NULL, NULL);
CREATE TABLE library_roots (
    id TEXT PRIMARY KEY NOT NULL, bookmark_data BLOB NOT NULL, display_name TEXT NOT NULL, path TEXT NOT NULL UNIQUE,
    monitor_enabled INTEGER NOT NULL DEFAULT 0, last_event_id INTEGER, last_indexed_at REAL, updated_at REAL NOT NULL);
INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, updated_at) VALUES
    ('R1', x'01', 'One', '/v', 1, 1), ('R2', x'01', 'Two', '/w', 0, 1);
CREATE TABLE incoming_queue (
    id TEXT PRIMARY KEY NOT NULL, path TEXT NOT NULL UNIQUE, root_id TEXT, detected_at REAL NOT NULL, stable_at REAL,
    state TEXT NOT NULL, retry_count INTEGER NOT NULL DEFAULT 0, file_size INTEGER NOT NULL DEFAULT 0,
    modified_at REAL NOT NULL DEFAULT 0, error_message TEXT, updated_at REAL NOT NULL);
PRAGMA user_version = 4;
)sql";

// A version-4 file whose monitor schema was already set up, with user choices that must survive.
constexpr const char* kVersion4WithMonitorSchemaScript = R"sql(
CREATE TABLE fingerprints (
    path TEXT PRIMARY KEY NOT NULL, id TEXT NOT NULL, file_size INTEGER NOT NULL, modified_at REAL NOT NULL,
    metadata_json BLOB NOT NULL, exact_hash TEXT NOT NULL, fast_fingerprint_json BLOB NOT NULL,
    verification_fingerprint_json BLOB, updated_at REAL NOT NULL,
    status TEXT NOT NULL DEFAULT 'metadataOK', volume_identifier TEXT, file_resource_identifier TEXT,
    probe_ready INTEGER NOT NULL DEFAULT 0);
INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, fast_fingerprint_json,
                          updated_at, status, volume_identifier, file_resource_identifier, probe_ready) VALUES
    ('/v/ok.mov', 'a', 1, 1, x'7B7D', '', x'7B7D', 1, 'fingerprinted', 'uuid:V', 'number:1', 0);
CREATE TABLE library_roots (
    id TEXT PRIMARY KEY NOT NULL, bookmark_data BLOB NOT NULL, display_name TEXT NOT NULL, path TEXT NOT NULL UNIQUE,
    monitor_enabled INTEGER NOT NULL DEFAULT 0, last_event_id INTEGER, last_indexed_at REAL, updated_at REAL NOT NULL,
    monitoring_choice TEXT NOT NULL DEFAULT 'automatic');
INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, updated_at, monitoring_choice) VALUES
    ('R1', x'01', 'One', '/v', 1, 1, 'excluded');
CREATE TABLE monitor_values (key TEXT PRIMARY KEY, value BLOB NOT NULL);
INSERT INTO monitor_values VALUES ('schema.v2', CAST('true' AS BLOB));
PRAGMA user_version = 4;
)sql";

// The parts of a version 5 to 7 file that the version-8 step touches.
constexpr const char* kVersion7Script = R"sql(
CREATE TABLE fingerprints (path TEXT PRIMARY KEY NOT NULL, id TEXT NOT NULL, file_size INTEGER NOT NULL,
    modified_at REAL NOT NULL, exact_hash TEXT NOT NULL, updated_at REAL NOT NULL,
    status TEXT NOT NULL DEFAULT 'metadataOK', fingerprint_version INTEGER NOT NULL DEFAULT 6,
    ignored INTEGER NOT NULL DEFAULT 0, protected INTEGER NOT NULL DEFAULT 0, error_message TEXT, root_id TEXT,
    duration_seconds REAL, is_missing INTEGER NOT NULL DEFAULT 0, volume_identifier TEXT,
    file_resource_identifier TEXT, missing_since REAL);
CREATE TABLE library_roots (id TEXT PRIMARY KEY NOT NULL, path TEXT NOT NULL UNIQUE, last_indexed_at REAL);
INSERT INTO library_roots VALUES ('R1', '/a', NULL), ('R2', '/b', 5.0);
CREATE TABLE monitor_batches (id TEXT PRIMARY KEY, event_ids BLOB NOT NULL, created_at REAL NOT NULL, delivered_at REAL);
INSERT INTO monitor_batches VALUES ('B1', x'5B5D', 1.0, NULL);
)sql";

} // namespace

TEST(FingerprintStoreSchema, ANewFileGetsExactlyTheCurrentSchema) {
    TempDir dir;
    const auto path = storePath(dir);
    { FingerprintStore store(path); }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "fingerprints.sqlite"));
    SQLiteDatabase db(path);
    EXPECT_EQ(userVersion(db), 9);
    const auto actual = schemaOf(db);
    const auto expected = expectedSchema();
    // The loop below visits only the expected tables, so an extra table would go unnoticed without
    // this count. A missing table makes at() throw, which fails the test as well.
    EXPECT_EQ(actual.tables.size(), 12u);
    EXPECT_EQ(actual.indexes.size(), 18u);
    for (const auto& [table, columns] : expected.tables) EXPECT_EQ(actual.tables.at(table), columns) << table;
    EXPECT_EQ(actual.indexes, expected.indexes);
    // A new file gets the flag at once, so a later open does not take it for one whose monitor
    // schema is still to be set up.
    EXPECT_EQ(rowsOf(db, "SELECT key, CAST(value AS TEXT) FROM monitor_values;"),
              std::vector<std::string>{"schema.v2|true"});
    // Write-ahead-log mode is recorded in the database file, which is why a plain connection that
    // never asked for it reports it too.
    EXPECT_EQ(valueOf(db, "PRAGMA journal_mode;"), "wal");
}

TEST(FingerprintStoreSchema, NewRowsTakeTheColumnDefaults) {
    TempDir dir;
    { FingerprintStore store(storePath(dir)); }
    SQLiteDatabase db(storePath(dir));
    // Names only the columns that are NOT NULL and have no default, so whatever else the rows
    // contain must come from the schema.
    db.execute("INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, "
               "fast_fingerprint_json, updated_at) VALUES ('/x', 'x', 1, 1, x'00', '', x'00', 1);"
               "INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) VALUES ('R', x'01', 'R', '/r', 1);");
    EXPECT_EQ(valueOf(db, "SELECT status, fingerprint_version, ignored, protected, is_missing, probe_ready, "
                          "preparation_retry_at, quick_signature FROM fingerprints;"),
              "metadataOK|6|0|0|0|0|0.0|NULL");
    EXPECT_EQ(valueOf(db, "SELECT monitor_enabled, comparison_enabled, monitoring_choice, event_volume_id, "
                          "initial_reconciliation_pending FROM library_roots;"),
              "0|1|automatic|NULL|1");
}

TEST(FingerprintStoreSchema, AnOldFileReachesTheCurrentSchemaAndFixesItsRows) {
    TempDir dir;
    const auto path = storePath(dir);
    // The four rows take different paths. The one called ok has both identifiers and stays
    // present; noid and gone lack one or both and become missing; already was missing without a
    // time and keeps it unset. Those with status fingerprinted or verified become probe ready,
    // even when missing, while metadataOK rows do not.
    writeFixture(path, kVersion4Script);
    // The stamped time is in whole seconds, so the bounds are widened to whole seconds too. A
    // migration at 100.7 may store 100, which would fall below an unrounded lower bound.
    const double before = std::floor(Date::now().secondsSince1970());
    { FingerprintStore store(path); }
    const double after = std::ceil(Date::now().secondsSince1970());

    SQLiteDatabase db(path);
    EXPECT_EQ(userVersion(db), 9);
    // Columns added by ALTER TABLE go to the end of a table, so an upgraded file has them in
    // another order than a new one. Sorting both sides compares the content without the order.
    EXPECT_EQ(schemaOf(db).withSortedColumns(), expectedSchema().withSortedColumns());

    // Rows without both identifiers are marked missing; an existing time stays.
    EXPECT_EQ(rowsOf(db, "SELECT path, is_missing, missing_since IS NULL, probe_ready, fingerprint_version, status "
                         "FROM fingerprints ORDER BY path;"),
              (std::vector<std::string>{"/v/already.mov|1|1|0|6|metadataOK", "/v/gone.mov|1|0|1|6|verified",
                                        "/v/noid.mov|1|0|0|6|metadataOK", "/v/ok.mov|0|1|1|6|fingerprinted"}));
    EXPECT_EQ(valueOf(db, "SELECT missing_since FROM fingerprints WHERE path = '/v/gone.mov';"), "12345.0");
    // This row had no earlier time, so it takes the moment of the migration.
    const double stamped = std::stod(valueOf(db, "SELECT missing_since FROM fingerprints WHERE path = '/v/noid.mov';"));
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_EQ(stamped, std::floor(stamped));

    // The choice is derived from the old switch: R1 had monitoring enabled and becomes included,
    // R2 had it off and stays automatic. Both start with their first reconciliation pending.
    EXPECT_EQ(rowsOf(db, "SELECT id, monitoring_choice, comparison_enabled, initial_reconciliation_pending "
                         "FROM library_roots ORDER BY id;"),
              (std::vector<std::string>{"R1|included|1|1", "R2|automatic|1|1"}));
    // Setting the flag is what stops a later upgrade from deriving the monitoring choices again.
    EXPECT_EQ(valueOf(db, "SELECT CAST(value AS TEXT) FROM monitor_values WHERE key = 'schema.v2';"), "true");
}

TEST(FingerprintStoreSchema, AVeryOldFileWithOnlyTheCacheTableGetsDefaultsOnItsRows) {
    TempDir dir;
    const auto path = storePath(dir);
    // The script sets no user version, so the file counts as version 0 and passes through the
    // whole sequence of steps.
    writeFixture(path, R"sql(
        CREATE TABLE fingerprints (path TEXT PRIMARY KEY NOT NULL, id TEXT NOT NULL, file_size INTEGER NOT NULL,
            modified_at REAL NOT NULL, metadata_json BLOB NOT NULL, exact_hash TEXT NOT NULL,
            fast_fingerprint_json BLOB NOT NULL, verification_fingerprint_json BLOB, updated_at REAL NOT NULL);
        INSERT INTO fingerprints VALUES ('/old.mov', 'a', 1, 1, x'7B7D', 'h', x'7B7D', NULL, 1);)sql");
    { FingerprintStore store(path); }
    SQLiteDatabase db(path);
    EXPECT_EQ(userVersion(db), 9);
    EXPECT_EQ(schemaOf(db), expectedSchema()); // same column order as a new file here
    // The identifier columns did not exist and are empty once added, so the row is marked missing
    // and given a time. Its status is only the default, which leaves it not probe ready, and the
    // stored hash is untouched.
    EXPECT_EQ(valueOf(db, "SELECT status, fingerprint_version, ignored, is_missing, missing_since IS NOT NULL, "
                          "probe_ready, exact_hash FROM fingerprints;"),
              "metadataOK|6|0|1|1|0|h");
}

TEST(FingerprintStoreSchema, ASetSchemaFlagKeepsTheUsersChoices) {
    TempDir dir;
    const auto path = storePath(dir);
    // Differs from the other version 4 file by having the flag already set. Without the flag, the
    // enabled root would turn from excluded to included and the fingerprinted row would become
    // probe ready.
    writeFixture(path, kVersion4WithMonitorSchemaScript);
    { FingerprintStore store(path); }
    SQLiteDatabase db(path);
    EXPECT_EQ(userVersion(db), 9);
    EXPECT_EQ(valueOf(db, "SELECT monitoring_choice, monitor_enabled FROM library_roots;"), "excluded|1");
    EXPECT_EQ(valueOf(db, "SELECT probe_ready FROM fingerprints;"), "0");
}

TEST(FingerprintStoreSchema, VersionsFiveToSevenGainOnlyTheVersion8Parts) {
    for (int version : {5, 6, 7}) {
        TempDir dir;
        const auto path = storePath(dir);
        // The script leaves the version open so that the same tables can pass as 5, 6 or 7. Its
        // fingerprints table has no fast_fingerprint_json column, yet the file must still reach
        // version 9.
        writeFixture(path, std::string(kVersion7Script) + "PRAGMA user_version = " + std::to_string(version) + ";");
        SchemaShape expected;
        {
            SQLiteDatabase db(path);
            // The expectation starts from the fixture's own shape and gets only the listed
            // additions. A table the fixture lacks, such as scan_runs, must therefore still be
            // absent after the upgrade.
            expected = schemaOf(db);
        }
        // Added columns come after the existing ones (and before the listed UNIQUE constraints).
        auto addColumn = [&](const std::string& table, const std::string& column) {
            // Inserts before the first UNIQUE entry, or at the end when the table has none, which
            // is where a column added by ALTER TABLE appears.
            auto& columns = expected.tables[table];
            const auto firstUnique = std::find_if(columns.begin(), columns.end(),
                                                  [](const std::string& c) { return c.rfind("UNIQUE(", 0) == 0; });
            columns.insert(firstUnique, column);
        };
        // The order of these calls is the order in which the columns must appear, as the
        // comparison below does not sort. On library_roots, initial_reconciliation_pending has to
        // come before baseline_pending.
        addColumn("library_roots", "initial_reconciliation_pending INTEGER 1 1 0");
        addColumn("monitor_batches", "attempted_at REAL 0 - 0");
        addColumn("monitor_batches", "carried_json BLOB 0 - 0");
        addColumn("library_roots", "baseline_pending INTEGER 1 0 0");
        expected.tables["monitor_baseline"] = {"path TEXT 1 - 1", "root_id TEXT 1 - 0", "file_size INTEGER 1 - 0",
                                               "modified_at REAL 1 - 0"};
        expected.indexes["fingerprints_missing_retention"] = "fingerprints(<expr>) WHERE is_missing=1";
        expected.indexes["fingerprints_candidate_rows"] = kCandidateRowsIndex;

        { FingerprintStore store(path); }
        SQLiteDatabase db(path);
        EXPECT_EQ(userVersion(db), 9) << version;
        EXPECT_EQ(schemaOf(db), expected) << version; // no other table, column or index, no monitor values
        // R2 had already been indexed and R1 had not, yet both must come out pending, so the new
        // column does not depend on last_indexed_at.
        EXPECT_EQ(rowsOf(db, "SELECT id, initial_reconciliation_pending FROM library_roots ORDER BY id;"),
                  (std::vector<std::string>{"R1|1", "R2|1"}));
        // The batch row survives, and its new column is NULL because no delivery attempt has been
        // recorded for it.
        EXPECT_EQ(valueOf(db, "SELECT attempted_at FROM monitor_batches;"), "NULL");
    }
}

TEST(FingerprintStoreSchema, ACurrentOrLaterFileRunsNoSchemaStatement) {
    for (int version : {9, 10}) {
        TempDir dir;
        const auto path = storePath(dir);
        { FingerprintStore store(path); }
        SchemaShape before;
        {
            // Damage what a migration would restore or reset, and keep the write lock while opening.
            SQLiteDatabase db(path);
            // The dropped index is one that a current file does not get back. The parts that are
            // restored even at the current version are covered by the next test.
            db.execute("DROP INDEX fingerprints_missing_retention; DELETE FROM monitor_values;"
                       "INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, updated_at, "
                       "monitoring_choice) VALUES ('R', x'01', 'R', '/r', 1, 1, 'excluded');"
                       "PRAGMA user_version = " + std::to_string(version) + ";");
            // Taken after the damage, so equality at the end means that the damage was left alone.
            before = schemaOf(db);
        }
        SQLiteDatabase blocker(path);
        blocker.execute("BEGIN IMMEDIATE;");
        // Without any write the open does not need the lock (a write would wait 5 s, then fail).
        EXPECT_NO_THROW({ FingerprintStore store(path); }) << version;
        blocker.execute("COMMIT;");

        SQLiteDatabase db(path);
        // Version 10 must stay 10: a file from a later version is opened without lowering its
        // number.
        EXPECT_EQ(userVersion(db), version);
        EXPECT_EQ(schemaOf(db), before);
        EXPECT_EQ(valueOf(db, "SELECT monitoring_choice FROM library_roots;"), "excluded");
        EXPECT_EQ(valueOf(db, "SELECT COUNT(*) FROM monitor_values;"), "0");
    }
}

// A file of the current version from before notification batches named the batches they carry, or
// before the candidate rows had their index, gains what it lacks, and nothing else is redone.
TEST(FingerprintStoreSchema, ACurrentFileWithoutALaterPartGainsOnlyThatPart) {
    struct Case {
        const char* name;
        const char* removal;
    };
    // The first three cases remove parts singly and together, which shows that each is detected on
    // its own and not through the other.
    const Case cases[] = {
        {"carried batches", "ALTER TABLE monitor_batches DROP COLUMN carried_json;"},
        {"candidate rows index", "DROP INDEX fingerprints_candidate_rows;"},
        {"both", "ALTER TABLE monitor_batches DROP COLUMN carried_json; DROP INDEX fingerprints_candidate_rows;"},
        {"cleared-cache baseline", "ALTER TABLE library_roots DROP COLUMN baseline_pending; DROP TABLE monitor_baseline;"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = storePath(dir);
        { FingerprintStore store(path); }
        SchemaShape expected;
        {
            SQLiteDatabase db(path);
            // Recorded before the removal, because the removed parts have to come back. The
            // dropped columns are the last ones in their tables, so adding them again restores the
            // same order and the shapes can be compared unsorted.
            expected = schemaOf(db);
            db.execute(std::string(c.removal) +
                       "INSERT INTO monitor_batches (id, event_ids, created_at) VALUES ('B1', CAST('[\"E1\"]' AS BLOB), 1);"
                       "DROP INDEX fingerprints_missing_retention; DELETE FROM monitor_values;");
        }
        // The retention index was dropped too but must not return: only the later parts are
        // checked on a current file, and the older steps do not run again.
        expected.indexes.erase("fingerprints_missing_retention");
        { FingerprintStore store(path); }
        SQLiteDatabase db(path);
        EXPECT_EQ(userVersion(db), 9) << c.name;
        EXPECT_EQ(schemaOf(db), expected) << c.name;
        // The batch was written while the table may have lacked carried_json. It must survive with
        // its events unchanged and NULL for the batches it carries.
        EXPECT_EQ(valueOf(db, "SELECT CAST(event_ids AS TEXT), carried_json FROM monitor_batches;"), "[\"E1\"]|NULL") << c.name;
        EXPECT_EQ(valueOf(db, "SELECT COUNT(*) FROM monitor_values;"), "0") << c.name;
    }
}

// A version-8 file stored its fingerprints as JSON text (the verification one repeating the fast
// one's frames). Opening it rewrites them as records that hold each frame once, a batch at a time,
// and they read back as the same fingerprints; text that never decoded stays as it was.
TEST(FingerprintStoreSchema, AVersion8FileGetsItsFingerprintsStoredOnce) {
    TempDir dir;
    const auto path = storePath(dir);
    { FingerprintStore store(path); }
    struct Row {
        std::string path;
        VisualFingerprint fast;
        std::optional<VisualFingerprint> verification;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 150; ++i) { // more than two batches
        Row row{"/v/" + std::to_string(1000 + i) + ".mov", test::fingerprintOf(4, i), std::nullopt};
        // Every third row has no verification fingerprint, which makes 50 of the 150. The rewrite
        // therefore meets both NULL and filled columns.
        if (i % 3 != 0) row.verification = test::verificationAround(row.fast, 500 + i);
        rows.push_back(std::move(row));
    }
    // Produces the older stored form, the JSON text as bytes, so the rows look as they would in a
    // version 8 file.
    auto text = [](const VisualFingerprint& fingerprint) {
        const std::string dumped = json::dump(Json(fingerprint));
        return std::vector<std::uint8_t>(dumped.begin(), dumped.end());
    };
    // Valid JSON, but frames is a number, so it parses as JSON and still cannot be decoded as a
    // fingerprint.
    const std::string unreadable = R"({"frames": 5})";
    {
        SQLiteDatabase db(path);
        // Binds the fingerprints as blobs, and a missing verification fingerprint as NULL, which
        // has to stay NULL after the rewrite.
        auto insert = [&](const std::string& rowPath, const std::vector<std::uint8_t>& fast,
                          const std::optional<std::vector<std::uint8_t>>& verification) {
            auto statement = db.prepare("INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, "
                                        "exact_hash, fast_fingerprint_json, verification_fingerprint_json, updated_at) "
                                        "VALUES (?, 'id', 1, 1, x'7B7D', '', ?, ?, 1);");
            statement.bindText(1, rowPath);
            statement.bindData(2, fast);
            statement.bindOptionalData(3, verification);
            statement.run();
        };
        for (const auto& row : rows) {
            insert(row.path, text(row.fast), row.verification ? std::optional(text(*row.verification)) : std::nullopt);
        }
        // Pairs an unreadable fast fingerprint with a readable verification one, to show that one
        // bad column neither stops the migration nor keeps the other from being rewritten.
        insert("/v/unreadable.mov", std::vector<std::uint8_t>(unreadable.begin(), unreadable.end()),
               text(rows[1].fast));
        // The store above created the file at version 9, so the number is set back once the text
        // rows are in place. Without this the next open would not rewrite them.
        db.execute("PRAGMA user_version = 8;");
    }

    { FingerprintStore store(path); }
    SQLiteDatabase db(path);
    EXPECT_EQ(userVersion(db), 9);
    for (const auto& row : rows) {
        auto statement =
            db.prepare("SELECT fast_fingerprint_json, verification_fingerprint_json FROM fingerprints WHERE path = ?;");
        statement.bindText(1, row.path);
        ASSERT_TRUE(statement.nextRow()) << row.path;
        const auto fast = statement.columnData(0);
        const auto verification = statement.columnData(1);
        ASSERT_TRUE(fast) << row.path;
        // The check for text is needed because equality alone would not prove a rewrite if
        // decoding also accepted the old form.
        EXPECT_FALSE(FingerprintBlob::isText(*fast)) << row.path;
        EXPECT_EQ(FingerprintBlob::decode(*fast), row.fast) << row.path;
        ASSERT_EQ(verification.has_value(), row.verification.has_value()) << row.path;
        if (!verification) continue;
        // The verification record points to frames held in the fast record of the same row, so it
        // can only be decoded together with that record. Code that replaces one of the two columns
        // has to keep the pair consistent.
        EXPECT_TRUE(FingerprintBlob::refersToShared(*verification)) << row.path;
        EXPECT_EQ(FingerprintBlob::decode(*verification, fast), *row.verification) << row.path;
    }
    // The fast text does not decode: it stays; the verification text does, and is rewritten alone.
    EXPECT_EQ(valueOf(db, "SELECT CAST(fast_fingerprint_json AS TEXT) FROM fingerprints WHERE path = '/v/unreadable.mov';"),
              unreadable);
    auto unreadableRow = db.prepare("SELECT verification_fingerprint_json FROM fingerprints WHERE path = '/v/unreadable.mov';");
    ASSERT_TRUE(unreadableRow.nextRow());
    // Decoded without a fast record: the one in this row is unreadable, so the verification record
    // has to hold all its frames itself.
    EXPECT_EQ(FingerprintBlob::decode(*unreadableRow.columnData(0)), rows[1].fast);
}

// A failed read during the migration is an error, never "no row": otherwise the schema flag reads
// as unset and the monitoring choices are recomputed over the user's own.
TEST(FingerprintStoreSchema, AFailedReadOfTheSchemaFlagRollsTheMigrationBack) {
    struct Case {
        const char* name;
        const char* monitorValues;
        bool sqliteStepError; // else a JSON decoding error
    };
    // In the first case a view takes the place of the table. Its json() call is evaluated only
    // when a row is fetched, so preparing the query succeeds and the step fails. The others store
    // bytes that can be read but not decoded: truncated JSON, JSON that is a string and not a
    // flag, and no bytes at all.
    const Case cases[] = {
        {"step fails",
         "DROP TABLE monitor_values;"
         "CREATE VIEW monitor_values(key, value) AS SELECT 'schema.v2', json('not json');",
         true},
        {"not JSON", "UPDATE monitor_values SET value = CAST('tru' AS BLOB);", false},
        {"not a flag", "UPDATE monitor_values SET value = CAST('\"yes\"' AS BLOB);", false},
        {"empty bytes", "UPDATE monitor_values SET value = x'';", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = storePath(dir);
        writeFixture(path, std::string(kVersion4WithMonitorSchemaScript) + c.monitorValues);
        try {
            FingerprintStore store(path);
            // Reached only when the constructor did not throw, which would mean the unreadable
            // flag had been taken for an unset one.
            ADD_FAILURE() << c.name << ": the migration succeeded";
        } catch (const SQLiteError& error) {
            // The read itself must fail, not a later write after the flag was taken as unset.
            EXPECT_TRUE(c.sqliteStepError) << c.name << ": " << error.what();
            // Writing to the view would raise an SQLiteError as well, so the type alone proves
            // nothing. The kind and the message tie the failure to the read.
            EXPECT_EQ(error.kind(), SQLiteError::Kind::step) << c.name << ": " << error.what();
            EXPECT_NE(error.message().find("malformed JSON"), std::string::npos) << error.what();
        } catch (const json::JsonError& error) {
            EXPECT_FALSE(c.sqliteStepError) << c.name << ": " << error.what();
        }

        // SQLite's schema changes are transactional, so a rollback must also undo added columns
        // and tables. The version, the user's choice, the absent quick_signature column and the
        // absent scan_runs table together show that no step was left half applied.
        SQLiteDatabase db(path);
        EXPECT_EQ(userVersion(db), 4) << c.name;
        EXPECT_EQ(valueOf(db, "SELECT monitoring_choice FROM library_roots;"), "excluded") << c.name;
        EXPECT_EQ(valueOf(db, "SELECT COUNT(*) FROM pragma_table_info('fingerprints') WHERE name = 'quick_signature';"),
                  "0")
            << c.name;
        EXPECT_EQ(valueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'scan_runs';"), "0") << c.name;
    }
}

// Tells which threads waited in SQLite's busy handler: a connection sleeps there only after a lock
// it asked for was held by another connection. Installed as the default VFS (the system's own with
// its sleep wrapped), so connections opened while it lives use it; connections opened before keep
// the system's VFS. One at a time.
class BusyWaitWatch {
public:
    // Copies the default VFS and replaces only its name, its list link and its sleep function, so
    // file access still goes to the system's functions. The object is published in current_ before
    // registration, because a connection may call the wrapped sleep as soon as the VFS is the
    // default.
    BusyWaitWatch() : base_(sqlite3_vfs_find(nullptr)), vfs_(*base_) {
        vfs_.zName = "veradon-busy-wait-watch";
        vfs_.pNext = nullptr;
        vfs_.xSleep = &BusyWaitWatch::sleep;
        current_ = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Makes the system's VFS the default again. Connections opened through the watch keep a
    // pointer to vfs_, so they have to be closed before the watch is destroyed.
    ~BusyWaitWatch() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
        current_ = nullptr;
    }
    // SQLite keeps the address of vfs_ while it is registered, so the object must stay where it
    // was built.
    BusyWaitWatch(const BusyWaitWatch&) = delete;
    BusyWaitWatch& operator=(const BusyWaitWatch&) = delete;

    // True once `thread` has waited for a lock; false when it has not within `limit`.
    bool waitUntilBlocked(std::thread::id thread, std::chrono::milliseconds limit) {
        // Identifiers are never removed from the set, so a wait that began before this call counts
        // too. The result says that the thread has waited at some point, not that it is waiting
        // now.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return waiters_.contains(thread); });
    }

private:
    // SQLite calls this through a plain C function pointer, hence a static function that finds its
    // object through current_. It runs on the thread that is waiting for the lock, which is why
    // the current thread's identifier is the one to record.
    static int sleep(sqlite3_vfs*, int microseconds) {
        BusyWaitWatch& watch = *current_;
        {
            std::lock_guard lock(watch.mutex_);
            watch.waiters_.insert(std::this_thread::get_id());
        }
        // The mutex is released before notifying and sleeping, so the test thread can check the
        // set while this one is still asleep.
        watch.changed_.notify_all();
        // Hands over the original VFS with its own function, and returns its result so that
        // SQLite's count of the time waited stays right.
        return watch.base_->xSleep(watch.base_, microseconds);
    }

    static inline BusyWaitWatch* current_ = nullptr;
    // Must be declared before vfs_, since members are initialised in declaration order and vfs_ is
    // a copy of what this points to.
    sqlite3_vfs* base_;
    sqlite3_vfs vfs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::thread::id> waiters_;
};

// The version is read again inside the write transaction: a file that another connection migrated
// while this one waited for the lock is left as it is.
TEST(FingerprintStoreSchema, AFileMigratedWhileWaitingIsNotMigratedAgain) {
    TempDir dir;
    const auto path = storePath(dir);
    { FingerprintStore store(path); }
    // Opened before the watch exists, so this connection uses the system's VFS and its own waits
    // would not be recorded.
    SQLiteDatabase other(path);
    // Only the number goes back to 4; the tables are already complete. That is enough to make the
    // opener decide that a migration is due.
    other.execute("PRAGMA user_version = 4;");

    other.execute("BEGIN IMMEDIATE;");
    // Created before the thread starts, so that the opener's connection uses the wrapped sleep,
    // and still alive when that thread is joined.
    BusyWaitWatch watch;
    std::exception_ptr failure;
    std::thread opener([&] {
        // An exception that leaves a thread's function ends the process, so it is stored here and
        // examined after the join.
        try {
            FingerprintStore store(path);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The opener reads version 4 (readers never wait in write-ahead-log mode), then waits for the
    // write lock held here. Only once it waits, finish "its" migration here, leaving a choice that a
    // second run of the older steps would overwrite.
    const bool openerWaited = watch.waitUntilBlocked(opener.get_id(), test::kPatience);
    // An enabled root marked excluded, together with a missing flag, is just what the older steps
    // would change: the choice would become included and the flag would be written again. The
    // COMMIT then releases the lock the opener is waiting for.
    other.execute("INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, updated_at, "
                  "monitoring_choice) VALUES ('R', x'01', 'R', '/r', 1, 1, 'excluded');"
                  "DELETE FROM monitor_values; PRAGMA user_version = 9; COMMIT;");
    opener.join();
    // Asserted only after the commit and the join. A fatal assertion returns from the test at
    // once, and destroying a thread that has not been joined ends the process.
    ASSERT_TRUE(openerWaited) << "the opener never waited for the write lock";
    EXPECT_FALSE(failure);

    // The opener first read version 4 but finds 9 once it holds the lock. Had it relied on the
    // first reading, the next two checks would fail.
    EXPECT_EQ(userVersion(other), 9);
    EXPECT_EQ(valueOf(other, "SELECT monitoring_choice FROM library_roots;"), "excluded");
    EXPECT_EQ(valueOf(other, "SELECT COUNT(*) FROM monitor_values;"), "0");
}

TEST(FingerprintStoreSchema, NormalizedPathExpandsTildeAndDropsTrailingSlashes) {
    // HOME must be set when the tests run, because a std::string cannot be built from a null
    // pointer.
    const std::string home = std::getenv("HOME");
    struct Case {
        std::string input;
        std::string expected;
    };
    // Only a tilde at the very start is expanded, either alone or with a user name that exists; an
    // unknown user leaves the path as written. Trailing slashes go, but the root keeps one, as it
    // would otherwise become empty. Dot segments stay, so two spellings of one folder can still
    // differ after normalising.
    const Case cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"///", "/"},
        {"/Volumes/Media/", "/Volumes/Media"},
        {"/Volumes/Media//", "/Volumes/Media"},
        {"/Volumes/Media", "/Volumes/Media"},
        {"/a/../b/./c", "/a/../b/./c"},
        {"~", home},
        {"~/", home},
        {"~/Movies//", home + "/Movies"},
        {"~root/x/", "/root/x"},
        {"~no-such-user-xyz/x", "~no-such-user-xyz/x"},
        {"/a/~/b", "/a/~/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FingerprintStore::normalizedPath(c.input), c.expected) << c.input;
}

// Built without a path, the store creates its file beneath XDG_DATA_HOME. The variable must
// therefore be set and lead to a place where the tests may write.
TEST(FingerprintStoreSchema, TheDefaultFileLiesInTheSharedContainer) {
    FingerprintStore store;
    const auto expected = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "veradon" / "fingerprints.sqlite";
    EXPECT_EQ(store.databaseURL(), expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
}
