// The store under failures: list reads throw at a failing step instead of handing back what they
// read before it (a shorter list that would pass for the whole one), and writes of several
// statements keep all or nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// Rows enough to fill several pages, so that the table's and its indexes' rows leave their root pages.
constexpr std::string_view kNumbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) ";

std::int64_t pragmaValue(SQLiteDatabase& db, const std::string& pragma) {
    auto statement = db.prepare("PRAGMA " + pragma + ";");
    if (!statement.nextRow()) throw std::runtime_error("no value for " + pragma);
    return statement.columnInt64(0);
}

// Overwrites pages first..last (numbered from 1) of a closed database file with bytes no page can
// hold, so that every read reaching them fails with SQLITE_CORRUPT.
void damagePages(const std::filesystem::path& path, std::int64_t first, std::int64_t last, std::int64_t pageSize) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // The ASSERT macros return from the enclosing function, which is why this helper has to return
    // void.
    ASSERT_GE(fd, 0);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\xFF');
    for (std::int64_t page = first; page <= last; ++page) {
        // Page numbers start at 1 and file offsets at 0: with 4096-byte pages, page 3 is written
        // at offset 8192.
        ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), (page - 1) * pageSize),
                  static_cast<ssize_t>(garbage.size()));
    }
    ::close(fd);
}

// One list read under test. It runs twice on the same database, first undamaged and then damaged,
// so run must be repeatable. Results are dropped, as only throwing or not throwing matters.
struct Case {
    const char* read;
    std::string fill; // SQL that adds the rows the read goes through
    std::function<void(FingerprintStore&, const test::TempDir&)> run;
};

} // namespace

TEST(FingerprintStoreStrictReads, AFailingStepThrowsInsteadOfEndingTheList) {
    // A std::string copy, since the cases join it with literals using +, which a string_view does
    // not offer here.
    const std::string numbers(kNumbers);
    const std::vector<Case> cases = {
        {"library roots",
         numbers + "INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) "
                   "SELECT 'R' || i, x'7B7D', 'Root ' || i, printf('/volumes/library-%05d', i), 1 FROM n;",
         [](FingerprintStore& store, const test::TempDir&) { store.libraryRoots(); }},
        {"the root of a saved file",
         numbers + "INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) "
                   "SELECT 'R' || i, x'7B7D', 'Root ' || i, printf('/volumes/library-%05d', i), 1 FROM n;",
         [](FingerprintStore& store, const test::TempDir& dir) {
             // Saving has to look up which root holds the file, and that lookup is the read under
             // test.
             store.save(test::assetFor(dir.write("clip.mov", "bytes"), "clip"), std::nullopt);
         }},
        {"scan runs to recover",
         numbers + "INSERT INTO scan_runs (id, roots_json, status, started_at, updated_at) "
                   "SELECT printf('00000000-0000-0000-0000-%012d', i), CAST('[\"/a\"]' AS BLOB), 'running', i, i FROM n;",
         [](FingerprintStore& store, const test::TempDir&) { store.recoverableScanRun({"/a"}); }},
        {"incoming events",
         numbers + "INSERT INTO incoming_duplicate_events (id, event_json, created_at, review_state, new_asset_path, "
                   "updated_at) SELECT 'e' || i, CAST('{}' AS BLOB), i, 'pending', printf('/in/%05d.mov', i), i FROM n;",
         [](FingerprintStore& store, const test::TempDir&) { store.incomingDuplicateEvents(std::nullopt); }},
        {"incoming events of a folder",
         numbers + "INSERT INTO incoming_duplicate_events (id, event_json, created_at, review_state, new_asset_path, "
                   "updated_at) SELECT 'e' || i, CAST('{}' AS BLOB), i, 'pending', printf('/in/%05d.mov', i), i FROM n;",
         [](FingerprintStore& store, const test::TempDir&) { store.incomingDuplicateEvents(std::string_view("/in")); }},
        {"cache rows of an export",
         numbers + "INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, "
                   "fast_fingerprint_json, updated_at) SELECT printf('/v/%05d.mov', i), 'id' || i, i, i, "
                   "x'', '', x'', i FROM n;",
         [](FingerprintStore& store, const test::TempDir&) {
             try {
                 // The callback must call entries itself to pull the rows through; the sink
                 // discards whatever arrives. A SQLiteError raised on the way has to get past the
                 // catch below, or the damaged run would end as "no error".
                 store.exportScanArchive({}, {}, {}, "1", [](const ScanArchive&, const ScanArchiveEntrySource& entries) {
                     entries({[](ScanArchiveEntry&&) {}, {}});
                 });
             } catch (const ScanArchiveError&) {
                 // Undamaged, every row is passed over (empty blobs): nothing to export.
             }
         }},
        {"queue rows",
         numbers + "INSERT INTO incoming_queue (id, path, detected_at, state, updated_at) "
                   "SELECT 'q' || i, printf('/in/%05d.mov', i), i, 'pending', i FROM n;",
         [](FingerprintStore& store, const test::TempDir&) { store.queueStateCounts(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        test::TempDir dir;
        const auto path = FingerprintStore::databasePath(dir.path());
        { FingerprintStore created(path); }
        // Declared outside the block because they are needed after the raw connection has closed.
        std::int64_t before = 0;
        std::int64_t after = 0;
        std::int64_t pageSize = 0;
        {
            SQLiteDatabase raw(path);
            // Taken after the schema exists but before the fill, so the pages up to this count
            // include the schema and the tables' root pages.
            before = pragmaValue(raw, "page_count");
            raw.execute(c.fill);
            after = pragmaValue(raw, "page_count");
            pageSize = pragmaValue(raw, "page_size");
            // Moves the new rows from the write-ahead log into the database file. Left in the log,
            // they would be read from there and the damage to the main file would go unnoticed.
            raw.truncateWriteAheadLog();
        }
        ASSERT_GT(after, before + 2) << "the rows must spread over several pages";
        {
            // Undamaged, the read works.
            FingerprintStore store(path);
            // The control run: it shows that the later error comes from the damage and not from
            // the fill or the call. The store closes with this block, so no open connection keeps
            // good copies of the pages.
            ASSERT_NO_THROW(c.run(store, dir));
        }
        // Damages just the pages the fill added: with 40 pages before and 60 after, pages 41 to
        // 60.
        damagePages(path, before + 1, after, pageSize);

        // Opening still has to succeed here, outside the try, which is why the earlier pages were
        // spared.
        FingerprintStore store(path);
        try {
            c.run(store, dir);
            ADD_FAILURE() << "no error";
        } catch (const SQLiteError& error) {
            // The kind tells a failure while stepping through rows from one while opening or
            // preparing.
            EXPECT_EQ(error.kind(), SQLiteError::Kind::step);
            EXPECT_TRUE(std::string(error.what()).starts_with("SQLite step failed: ")) << error.what();
        }
    }
}

// Writes of several statements: a failure of the last one leaves everything as it was.
TEST(FingerprintStoreStrictReads, WritesOfSeveralStatementsAreAllOrNothing) {
    // Joins five counts into one string, in the order items, runs, fingerprints, roots,
    // fingerprints with a root. Each count is 0 or 1 in this test, so each takes one digit.
    constexpr std::string_view kCounts = "SELECT (SELECT COUNT(*) FROM scan_items) || (SELECT COUNT(*) FROM scan_runs) || "
                                         "(SELECT COUNT(*) FROM fingerprints) || (SELECT COUNT(*) FROM library_roots) || "
                                         "(SELECT COUNT(*) FROM fingerprints WHERE root_id IS NOT NULL);";
    LibraryRoot root;
    root.id = "R";
    root.bookmarkData = {'{', '}'};
    root.displayName = "Media";
    // A parent folder of the seeded /media/a.mov, so storing this root also has to set that
    // fingerprint's root_id.
    root.path = "/media";
    const struct {
        const char* write;
        const char* refusal; // a trigger that makes the write's last statement fail
        std::function<void(FingerprintStore&)> run;
        const char* countsAfterSuccess;
    } cases[] = {
        {"wiping the cache", "BEFORE DELETE ON fingerprints", [](FingerprintStore& store) { store.removeAllFingerprints(); },
         "00000"},
        {"storing a root", "BEFORE UPDATE OF root_id ON fingerprints",
         [&](FingerprintStore& store) { store.upsertLibraryRoot(root); }, "11111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        test::TempDir dir;
        const auto path = FingerprintStore::databasePath(dir.path());
        FingerprintStore store(path);
        SQLiteDatabase raw(path);
        // One row per table, with root_id left null. The fingerprint is needed for the refusal
        // too: SQLite triggers fire per row, so with no row to touch the write would succeed.
        raw.execute("INSERT INTO scan_runs (id, roots_json, status, started_at, updated_at) VALUES ('S', x'5B5D', 'running', 1, 1);"
                    "INSERT INTO scan_items VALUES ('S', '/media/a.mov', 'metadata', 1);"
                    "INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, "
                    "fast_fingerprint_json, updated_at) VALUES ('/media/a.mov', 'a', 1, 1, x'7B7D', '', x'7B7D', 1);");
        // RAISE(ABORT) undoes just the statement that fired it and leaves an open transaction
        // open. Earlier statements of the write therefore vanish only if the store rolls back.
        raw.execute(std::string("CREATE TRIGGER refuse ") + c.refusal + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        EXPECT_THROW(c.run(store), SQLiteError);
        // The seeded item, run and fingerprint are still there, with no root stored and none
        // assigned.
        EXPECT_EQ(test::valueOf(raw, std::string(kCounts)), "11100");

        raw.execute("DROP TRIGGER refuse;");
        // Runs on the same store object, so it also shows that the failed write left no
        // transaction open and the connection usable.
        c.run(store);
        EXPECT_EQ(test::valueOf(raw, std::string(kCounts)), c.countsAfterSuccess);
    }
}
