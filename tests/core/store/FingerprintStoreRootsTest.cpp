/*
 * Exercises the library roots that the store keeps, the cached files tied to them, and what a
 * cache wipe leaves behind. A root is matched by its normalized path: storing it again updates the
 * row, keeps the first identifier and hands that identifier to cached files below the path that
 * have no root yet. Whether a root is monitored can be set directly or worked out from its
 * monitoring choice and whether it has been indexed. As the store's own reads hide or normalize
 * some values, tests also set and check columns over a second connection.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::assetFor;
using veradon::test::rowsOf;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

// The store is declared before raw because opening it creates the tables; some tests insert
// through raw before they call any store method.
class LibraryRoots : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    FingerprintStore store{databasePath};
    SQLiteDatabase raw{databasePath};

    // The bookmark data must not be empty, since listing leaves out roots without any.
    static LibraryRoot root(std::string id, std::string path) {
        LibraryRoot r;
        r.id = std::move(id);
        r.bookmarkData = {'{', '}'};
        r.displayName = "Media";
        r.path = std::move(path);
        r.comparisonEnabled = true;
        return r;
    }
    // A cache row that needs no file on disk.
    void cachedRow(const std::string& path, const char* rootID = nullptr) {
        // A missing root identifier has to go in as a bare NULL. In quotes it would be the text
        // 'NULL', and the file would count as already owned.
        raw.execute("INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, "
                    "fast_fingerprint_json, updated_at, root_id) VALUES ('" + path + "', 'x', 1, 1, x'7B7D', '', "
                    "x'7B7D', 1, " + (rootID ? "'" + std::string(rootID) + "'" : "NULL") + ");");
    }
    std::string rootOf(const std::string& path) {
        return valueOf(raw, "SELECT COALESCE(root_id, 'NULL') FROM fingerprints WHERE path = '" + path + "';");
    }
    // Takes any SQL expression over the row, so a test can join several columns with || and check
    // them as one string.
    std::string rootColumns(const std::string& id, const std::string& columns) {
        return valueOf(raw, "SELECT " + columns + " FROM library_roots WHERE id = '" + id + "';");
    }
};

} // namespace

TEST_F(LibraryRoots, ARootReadsBackAsStored) {
    LibraryRoot r = root("5A1E2C4B-0000-4000-8000-000000000001", "~/Movies/");
    r.monitorEnabled = true;
    r.comparisonEnabled = false;
    r.lastEventID = 42;
    r.lastIndexedAt = Date::fromSecondsSince1970(1700000000.25);
    store.upsertLibraryRoot(r);

    LibraryRoot expected = r;
    // The tilde is expanded and the trailing slash dropped before storing. HOME must be set when
    // this runs, as a string cannot be built from a null pointer.
    expected.path = std::string(std::getenv("HOME")) + "/Movies";
    // A new row starts automatic, without event volume, waiting for its first reconciliation.
    expected.monitoringChoice = LibraryMonitoringChoice::automatic;
    expected.eventVolumeID = std::nullopt;
    expected.initialReconciliationPending = true;
    EXPECT_EQ(store.libraryRoots(), std::vector<LibraryRoot>{expected});
    EXPECT_EQ(rootColumns(r.id, "last_indexed_at"), "1700000000.25");
}

TEST_F(LibraryRoots, StoringTheSamePathAgainUpdatesOneRow) {
    store.upsertLibraryRoot(root("FIRST", "/Volumes/Media/"));
    // Gives the columns values that differ from those of a new row, so it shows if the second
    // store resets them.
    raw.execute("UPDATE library_roots SET monitoring_choice = 'excluded', event_volume_id = 'uuid:V', "
                "initial_reconciliation_pending = 0, last_event_id = 100, last_indexed_at = 50;");
    // Without its trailing slash the first path is the same as this one, so this updates that row.
    // The identifier stays FIRST, which keeps the root_id of files already assigned to it valid.
    LibraryRoot second = root("SECOND", "/Volumes/Media");
    second.displayName = "Renamed";
    second.bookmarkData = {1, 2, 3};
    second.monitorEnabled = true;
    store.upsertLibraryRoot(second);

    const auto roots = store.libraryRoots();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].id, "FIRST");
    EXPECT_EQ(roots[0].path, "/Volumes/Media");
    EXPECT_EQ(roots[0].displayName, "Renamed");
    EXPECT_EQ(roots[0].bookmarkData, (std::vector<std::uint8_t>{1, 2, 3}));
    // The flag is stored as given even though the choice remains excluded; storing a root does not
    // bring the two into line.
    EXPECT_TRUE(roots[0].monitorEnabled);
    EXPECT_EQ(roots[0].monitoringChoice, LibraryMonitoringChoice::excluded);
    EXPECT_EQ(roots[0].eventVolumeID, "uuid:V");
    EXPECT_FALSE(roots[0].initialReconciliationPending);
    EXPECT_EQ(roots[0].lastEventID, 100u); // absent cursor and index time keep the stored ones
    EXPECT_EQ(roots[0].lastIndexedAt, Date::fromSecondsSince1970(50));
}

TEST_F(LibraryRoots, PresentCursorsReplaceStoredOnesAndKeepAllSixtyFourBits) {
    struct Case {
        std::optional<std::uint64_t> written;
        std::uint64_t read;
        const char* stored;
    };
    // The cases build on each other through one row, so an absent cursor reads back the value of
    // the case before. SQLite integers are signed 64-bit, so the bits are kept and the sign
    // changes: the largest cursor is stored as -1 and 2^63 as -9223372036854775808. Zero is a real
    // cursor and replaces the stored one.
    const Case cases[] = {
        {1000, 1000, "1000"},
        {std::nullopt, 1000, "1000"},
        {5, 5, "5"}, // a smaller cursor replaces a larger one
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), "-1"},
        {std::nullopt, std::numeric_limits<std::uint64_t>::max(), "-1"},
        {1ULL << 63, 1ULL << 63, "-9223372036854775808"},
        {0, 0, "0"},
    };
    // The same identifier and path each time make every round after the first an update.
    for (const auto& c : cases) {
        LibraryRoot r = root("R", "/Volumes/Media");
        r.lastEventID = c.written;
        store.upsertLibraryRoot(r);
        EXPECT_EQ(rootColumns("R", "last_event_id"), c.stored);
        EXPECT_EQ(store.libraryRoots().at(0).lastEventID, c.read);
    }
}

TEST_F(LibraryRoots, StoringARootGivesItsFilesWithoutRootItsIdentifier) {
    // Of these rows the root may claim the file directly inside, the one at its own path and the
    // deeply nested one. MediaArchive shares only the leading letters, owned.mov already has a
    // root, and "media" differs in case.
    cachedRow("/Volumes/Media/a.mov");
    cachedRow("/Volumes/Media");
    cachedRow("/Volumes/Media/deep/er/b.mov");
    cachedRow("/Volumes/MediaArchive/c.mov");
    cachedRow("/Volumes/Media/owned.mov", "ENCLOSING");
    cachedRow("/Volumes/media/case.mov");
    store.upsertLibraryRoot(root("MEDIA", "/Volumes/Media/"));
    EXPECT_EQ(rootOf("/Volumes/Media/a.mov"), "MEDIA");
    EXPECT_EQ(rootOf("/Volumes/Media"), "MEDIA");
    EXPECT_EQ(rootOf("/Volumes/Media/deep/er/b.mov"), "MEDIA");
    EXPECT_EQ(rootOf("/Volumes/MediaArchive/c.mov"), "NULL");
    EXPECT_EQ(rootOf("/Volumes/Media/owned.mov"), "ENCLOSING");
    EXPECT_EQ(rootOf("/Volumes/media/case.mov"), "NULL");

    // The root "/" has to survive the removal of trailing slashes and cover every absolute path.
    // It takes the two files still without a root and leaves a.mov with MEDIA.
    store.upsertLibraryRoot(root("ALL", "/"));
    EXPECT_EQ(rootOf("/Volumes/MediaArchive/c.mov"), "ALL");
    EXPECT_EQ(rootOf("/Volumes/media/case.mov"), "ALL");
    EXPECT_EQ(rootOf("/Volumes/Media/a.mov"), "MEDIA");
}

TEST_F(LibraryRoots, ListingSkipsUnusableRowsAndReadsUnknownChoicesAsAutomatic) {
    // NOBOOKMARK has empty bookmark data and is dropped from the list. ODD has an unknown choice
    // and a trailing slash, both of which are settled on reading.
    raw.execute("INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at, monitoring_choice) VALUES "
                "('NOBOOKMARK', x'', 'n', '/n', 1, 'automatic'),"
                "('ODD', x'01', 'o', '/b/odd/', 1, 'sometimes'),"
                "('UPPER', x'01', 'u', '/B', 1, 'included'),"
                "('LOWER', x'01', 'l', '/a', 1, 'excluded');");
    const auto roots = store.libraryRoots();
    std::vector<std::string> ids;
    for (const auto& r : roots) ids.push_back(r.id);
    // Upper case sorts before lower case in byte order, so /B precedes /a.
    EXPECT_EQ(ids, (std::vector<std::string>{"UPPER", "LOWER", "ODD"})); // byte order of the stored path
    EXPECT_EQ(roots[0].monitoringChoice, LibraryMonitoringChoice::included);
    EXPECT_EQ(roots[1].monitoringChoice, LibraryMonitoringChoice::excluded);
    EXPECT_EQ(roots[2].monitoringChoice, LibraryMonitoringChoice::automatic);
    EXPECT_EQ(roots[2].path, "/b/odd"); // normalized again on reading
}

TEST_F(LibraryRoots, MonitoringFlagsFollowTheChoice) {
    // Each flag starts as the opposite of what is expected, so every row has to change. Included
    // gives 1, excluded gives 0 even when indexed, and automatic gives 1 only with an index time.
    // The update time stays at 7 throughout.
    raw.execute("INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at, monitoring_choice, "
                "last_indexed_at, monitor_enabled) VALUES "
                "('EXCLUDED_INDEXED', x'01', 'n', '/1', 7, 'excluded', 5, 1),"
                "('INCLUDED_NEW', x'01', 'n', '/2', 7, 'included', NULL, 0),"
                "('AUTO_INDEXED', x'01', 'n', '/3', 7, 'automatic', 5, 0),"
                "('AUTO_NEW', x'01', 'n', '/4', 7, 'automatic', NULL, 1);");
    store.activateAutomaticallyScannedRoots();
    EXPECT_EQ(rowsOf(raw, "SELECT id, monitor_enabled, updated_at FROM library_roots ORDER BY id;"),
              (std::vector<std::string>{"AUTO_INDEXED|1|7.0", "AUTO_NEW|0|7.0", "EXCLUDED_INDEXED|0|7.0",
                                        "INCLUDED_NEW|1|7.0"}));

    // Setting the flag by hand also fixes the choice, true as included and false as excluded.
    // Otherwise the next activation would work the flag out again from the index time and undo it.
    store.setLibraryRootMonitorEnabled(true, "AUTO_NEW");
    store.setLibraryRootMonitorEnabled(false, "AUTO_INDEXED");
    EXPECT_EQ(rootColumns("AUTO_NEW", "monitoring_choice || '|' || monitor_enabled || '|' || (updated_at > 7)"),
              "included|1|1");
    EXPECT_EQ(rootColumns("AUTO_INDEXED", "monitoring_choice || '|' || monitor_enabled"), "excluded|0");

    // Winds the time back, as the calls above moved it, so that the next checks can show that
    // returning to automatic leaves it alone.
    raw.execute("UPDATE library_roots SET updated_at = 7;");
    // The flag is worked out again at once: AUTO_NEW was never indexed and drops to 0,
    // AUTO_INDEXED goes back to 1.
    store.setRootAutomatic("AUTO_NEW");
    store.setRootAutomatic("AUTO_INDEXED");
    EXPECT_EQ(rootColumns("AUTO_NEW", "monitoring_choice || '|' || monitor_enabled || '|' || updated_at"),
              "automatic|0|7.0");
    EXPECT_EQ(rootColumns("AUTO_INDEXED", "monitoring_choice || '|' || monitor_enabled || '|' || updated_at"),
              "automatic|1|7.0");

    store.setLibraryRootComparisonEnabled(false, "INCLUDED_NEW");
    EXPECT_EQ(rootColumns("INCLUDED_NEW", "comparison_enabled || '|' || (updated_at > 7)"), "0|1");

    // An unknown identifier changes nothing and is no error.
    const auto before = rowsOf(raw, "SELECT * FROM library_roots ORDER BY id;");
    EXPECT_NO_THROW(store.setLibraryRootMonitorEnabled(true, "NONE"));
    EXPECT_NO_THROW(store.setLibraryRootComparisonEnabled(true, "NONE"));
    EXPECT_NO_THROW(store.setRootAutomatic("NONE"));
    EXPECT_EQ(rowsOf(raw, "SELECT * FROM library_roots ORDER BY id;"), before);
}

TEST_F(LibraryRoots, FlagsOfCachedFiles) {
    const auto a = dir.write("a.mov", "a");
    const auto b = dir.write("b.mov", "b");
    store.save(assetFor(a), std::nullopt);
    VideoAsset ignoredB = assetFor(b);
    ignoredB.isIgnored = true;
    store.save(ignoredB, std::nullopt);
    // Dates both rows back so that updated_at > 1 reveals which ones a later call wrote.
    raw.execute("UPDATE fingerprints SET updated_at = 1;");

    store.setProtected(true, assetFor(a));
    // Only the row of a.mov is touched: it gains the flag and a new time, while b.mov keeps its
    // ignored flag and its old time.
    EXPECT_EQ(rowsOf(raw, "SELECT protected, ignored, updated_at > 1 FROM fingerprints ORDER BY path;"),
              (std::vector<std::string>{"1|0|1", "0|1|0"}));
    // Each clear resets its own flag in all rows and leaves the other, so a.mov is still protected
    // here.
    store.clearIgnoredFlags();
    EXPECT_EQ(rowsOf(raw, "SELECT protected, ignored FROM fingerprints ORDER BY path;"),
              (std::vector<std::string>{"1|0", "0|0"}));
    store.clearProtectedFlags();
    EXPECT_EQ(rowsOf(raw, "SELECT protected, ignored, updated_at > 1 FROM fingerprints ORDER BY path;"),
              (std::vector<std::string>{"0|0|1", "0|0|1"}));
}

TEST_F(LibraryRoots, WipingTheCacheKeepsRootsAndTheAgentsTables) {
    EXPECT_NO_THROW(store.removeAllFingerprints()); // an empty database

    store.upsertLibraryRoot(root("R", "/Volumes/Media"));
    cachedRow("/Volumes/Media/a.mov");
    raw.execute("INSERT INTO scan_runs (id, roots_json, status, started_at, updated_at) VALUES ('S', x'5B5D', 'running', 1, 1);"
                "INSERT INTO scan_items VALUES ('S', '/Volumes/Media/a.mov', 'metadata', 1);"
                "INSERT INTO incoming_queue (id, path, detected_at, state, updated_at) VALUES ('Q', '/q', 1, 'pending', 1);");
    store.removeAllFingerprints();
    // Each count is a single digit, so the text reads by position: three emptied tables, then one
    // row each in the three that are kept. The row in monitor_values is not planted here; it comes
    // from the store itself.
    EXPECT_EQ(valueOf(raw, "SELECT (SELECT COUNT(*) FROM fingerprints) || (SELECT COUNT(*) FROM scan_runs) || "
                           "(SELECT COUNT(*) FROM scan_items) || (SELECT COUNT(*) FROM library_roots) || "
                           "(SELECT COUNT(*) FROM incoming_queue) || (SELECT COUNT(*) FROM monitor_values);"),
              "000111");
    // The wipe also has to empty the write-ahead log. The file still exists because both
    // connections are open. SQLite can only truncate it when no reader is using it, so raw must
    // not have a read in progress during the wipe.
    EXPECT_EQ(std::filesystem::file_size(databasePath.string() + "-wal"), 0u);
}
