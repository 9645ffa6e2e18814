/*
 * Exercises how scan runs and their per-file stage records are kept in SQLite, from beginning a
 * run through checkpoints and closing to offering it for resumption. Tests write through the store
 * and read back through a second connection to the same file, so they see what was committed, not
 * what the store holds in memory. Several recovery cases go the other way: rows are written with
 * raw SQL, some of them damaged, and read through the store. The fixture gives its tests one
 * shared run identifier, and the closing test of stage texts needs no database.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/base/AppFormatters.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::rowsOf;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

// GoogleTest builds a new fixture object for each test, so no rows carry over between tests.
// Members are initialised in declaration order, and that order matters: the path needs the
// directory, and the raw connection must open after the store has created the tables.
class ScanRuns : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    FingerprintStore store{databasePath};
    // A separate connection, so it sees only what the store has committed, and a transaction
    // opened on it can hold the write lock against the store.
    SQLiteDatabase raw{databasePath};
    const Uuid runID = *Uuid::parse("0F8E6B5A-1C2D-4E3F-9A8B-7C6D5E4F3A2B");

    static std::vector<FileURL> folders(std::initializer_list<const char*> paths) {
        std::vector<FileURL> urls;
        for (const char* path : paths) urls.emplace_back(path, true);
        return urls;
    }
    // The columns argument is an SQL expression placed directly in the SELECT. Callers join
    // several columns with || so that one comparison covers them all. In SQLite, joining NULL with
    // anything gives NULL, so columns that may be NULL are wrapped in COALESCE or IS NULL first.
    std::string run(const std::string& columns, const Uuid& id) {
        return valueOf(raw, "SELECT " + columns + " FROM scan_runs WHERE id = '" + id.text() + "';");
    }
    std::string run(const std::string& columns) { return run(columns, runID); }
    // A time column exactly (its text form keeps only 15 digits).
    Date runTime(const std::string& column) {
        auto row = raw.prepare("SELECT " + column + " FROM scan_runs WHERE id = ?;");
        row.bindText(1, runID.text());
        // The check also performs the step onto the row; the column may only be read after it.
        EXPECT_TRUE(row.nextRow());
        return Date::fromSecondsSince1970(row.columnDouble(0));
    }
    // A run row written directly, for recovery cases.
    void storedRun(const std::string& id, const std::string& rootsJSON, const char* status, double updatedAt,
                   const std::string& extraColumns = "", const std::string& extraValues = "") {
        // The roots are spliced in without quotes because they are an SQL expression, such as a
        // CAST or a blob literal. The start time is fixed at 1. Extra columns and extra values
        // must each begin with a comma and keep the same order.
        raw.execute("INSERT INTO scan_runs (id, roots_json, status, started_at, updated_at" + extraColumns +
                    ") VALUES ('" + id + "', " + rootsJSON + ", '" + status + "', 1, " + std::to_string(updatedAt) +
                    extraValues + ");");
    }
};

// The nine stored counters set to base + 1 ... base + 9, so that a counter read into the wrong field shows.
ScanProgress progressWith(std::int64_t base, std::string currentFile) {
    // A base of 10 gives counters 11 to 19. The phase is not set here, so a test that expects one
    // has to add it.
    return {
        .discoveredVideos = base + 1,
        .analyzedVideos = base + 2,
        .screeningVideos = base + 3,
        .screenedVideos = base + 4,
        .candidateVideos = base + 5,
        .fingerprintedVideos = base + 6,
        .candidatePairs = base + 7,
        .verifiedPairs = base + 8,
        .probableGroups = base + 9,
        .currentFile = std::move(currentFile),
    };
}

// Same order as the fields in progressWith, so a run stored with base 20 reads back as
// 21,22,23,24,25,26,27,28,29.
constexpr const char* kCounters =
    "discovered_videos || ',' || analyzed_videos || ',' || screening_videos || ',' || screened_videos || ',' || "
    "candidate_videos || ',' || fingerprinted_videos || ',' || candidate_pairs || ',' || verified_pairs || ',' || "
    "probable_groups";

// Returns an SQL expression rather than bare JSON: a list holding /a becomes CAST('["/a"]' AS
// BLOB). The text ends in a bracket only before the first path, which is how the comma is left out
// there. Paths are not escaped, so they must hold no quotes or backslashes.
std::string jsonList(std::initializer_list<const char*> paths) {
    std::string text = "CAST('[";
    for (const char* path : paths) text += std::string(text.back() == '[' ? "" : ",") + "\"" + path + "\"";
    return text + "]' AS BLOB)";
}

} // namespace

TEST_F(ScanRuns, BeginningAgainUnderTheSameIdentifierReopensTheRun) {
    // The trailing slash and the tilde must be gone from the stored roots: the first is dropped
    // and the second becomes the home directory.
    store.beginScanRun(runID, folders({"/Volumes/A/", "~/Movies"}));
    EXPECT_EQ(run("CAST(roots_json AS TEXT) || '|' || status || '|' || (discovered_paths_json IS NULL) || '|' || " +
                  std::string(kCounters)),
              "[\"/Volumes/A\",\"" + std::string(std::getenv("HOME")) + "/Movies\"]|running|1|0,0,0,0,0,0,0,0,0");

    // Each of these writes leaves something behind: the discovered list comes from the first, the
    // phase from the second and the current file from the third. The counters are overwritten each
    // time, so only 21 to 29 remain.
    store.updateScanRunDiscoveredURLs(runID, {FileURL("/Volumes/A/x.mov")}, progressWith(0, "x.mov"));
    store.updateScanRunProgress(runID, ScanPhase::findDuplicates, progressWith(10, "y.mov"));
    store.markScanRunCancelled(runID, progressWith(20, "z.mov"));
    // Plants a recognisable start time and an old error, so that the next begin shows which of the
    // two it keeps.
    raw.execute("UPDATE scan_runs SET started_at = 5, error_message = 'old';");

    // Beginning again replaces the roots, sets the status to running and clears the completion
    // time and the error. The start time, discovered list, phase, current file and counters stay,
    // which is what lets the run resume where it stopped.
    store.beginScanRun(runID, folders({"/Volumes/B"}));
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM scan_runs;"), "1");
    EXPECT_EQ(run("CAST(roots_json AS TEXT) || '|' || status || '|' || started_at || '|' || "
                  "COALESCE(completed_at, 'NULL') || '|' || COALESCE(error_message, 'NULL') || '|' || "
                  "CAST(discovered_paths_json AS TEXT) || '|' || current_phase || '|' || current_file || '|' || " +
                  std::string(kCounters)),
              "[\"/Volumes/B\"]|running|5.0|NULL|NULL|[\"/Volumes/A/x.mov\"]|findDuplicates|z.mov|"
              "21,22,23,24,25,26,27,28,29");
    EXPECT_GT(std::stod(run("updated_at")), 5.0);
}

TEST_F(ScanRuns, DiscoveryAndCheckpointsWriteTheirColumns) {
    store.beginScanRun(runID, folders({"/v"}));
    store.updateScanRunProgress(runID, ScanPhase::indexLibrary, progressWith(0, "a.mov"));
    // A discovery update carries no phase, so indexLibrary from the checkpoint stays. Its empty
    // current file is stored as NULL and replaces a.mov.
    store.updateScanRunDiscoveredURLs(runID, {FileURL("/v/a.mov"), FileURL("/v/b.mov")}, progressWith(100, ""));
    EXPECT_EQ(run("CAST(discovered_paths_json AS TEXT) || '|' || current_phase || '|' || "
                  "COALESCE(current_file, 'NULL') || '|' || " + std::string(kCounters)),
              "[\"/v/a.mov\",\"/v/b.mov\"]|indexLibrary|NULL|101,102,103,104,105,106,107,108,109");

    // Unlike the discovery update, a checkpoint writes the phase it is given, so passing none
    // clears the stored one.
    store.updateScanRunProgress(runID, std::nullopt, progressWith(200, "c.mov"));
    EXPECT_EQ(run("COALESCE(current_phase, 'NULL') || '|' || current_file || '|' || " + std::string(kCounters)),
              "NULL|c.mov|201,202,203,204,205,206,207,208,209");

    // Counters are stored as 32-bit integers, clamped.
    ScanProgress huge = progressWith(0, "");
    // 2 to the power of 40 is 1099511627776, far beyond the 32-bit limit of 2147483647. Clamping
    // keeps the sign and the nearest limit, where plain truncation would give 0.
    huge.discoveredVideos = std::int64_t{1} << 40;
    huge.analyzedVideos = -(std::int64_t{1} << 40);
    store.updateScanRunProgress(runID, std::nullopt, huge);
    EXPECT_EQ(run("discovered_videos || ',' || analyzed_videos"), "2147483647,-2147483648");
}

TEST_F(ScanRuns, ClosingKeepsWhatItIsNotGiven) {
    store.beginScanRun(runID, folders({"/v"}));
    store.updateScanRunProgress(runID, ScanPhase::verifyMatches, progressWith(0, "last.mov"));

    // No progress is passed, so the counters and the current file must stay as the last checkpoint
    // left them.
    store.markScanRunAbandoned(runID);
    EXPECT_EQ(run("status || '|' || current_file || '|' || (completed_at IS NOT NULL) || '|' || " + std::string(kCounters)),
              "abandoned|last.mov|1|1,2,3,4,5,6,7,8,9");

    // An empty current file keeps last.mov here, whereas a checkpoint would store NULL. The run
    // was already closed as abandoned, so a later close replaces an earlier status.
    store.markScanRunCompleted(runID, progressWith(50, ""));
    EXPECT_EQ(run("status || '|' || current_file || '|' || COALESCE(error_message, 'NULL') || '|' || " +
                  std::string(kCounters)),
              "completed|last.mov|NULL|51,52,53,54,55,56,57,58,59");

    store.markScanRunCancelled(runID, progressWith(60, "now.mov"));
    EXPECT_EQ(run("status || '|' || current_file || '|' || current_phase"), "cancelled|now.mov|verifyMatches");
}

TEST_F(ScanRuns, StagesAreRecordedInOneBatch) {
    auto& monitor = ScanPerformanceMonitor::shared();
    // The monitor is shared by the whole process and may already hold counts from other tests, so
    // only differences between two snapshots are meaningful.
    const auto before = monitor.currentSnapshot();
    store.recordScanItems(runID, {{FileURL("/v/a.mov"), ScanItemStage::metadata},
                                  {FileURL("/v/a.mov"), ScanItemStage::exactHash},
                                  {FileURL("/v/b.mov"), ScanItemStage::metadata}});
    const auto after = monitor.currentSnapshot();
    EXPECT_EQ(after.databaseWriteOperations - before.databaseWriteOperations, 3);
    EXPECT_EQ(after.databaseWriteBatches - before.databaseWriteBatches, 1);
    EXPECT_EQ(rowsOf(raw, "SELECT run_id, path, stage FROM scan_items ORDER BY path, stage;"),
              (std::vector<std::string>{runID.text() + "|/v/a.mov|exactHash", runID.text() + "|/v/a.mov|metadata",
                                        runID.text() + "|/v/b.mov|metadata"}));

    // A repeated pair keeps one row with the later time.
    raw.execute("UPDATE scan_items SET updated_at = 1;");
    // The pair is already stored and is also repeated within this call, so the write must cope
    // with both kinds of duplicate. The times were set back to 1 beforehand so that a refresh is
    // visible.
    store.recordScanItems(runID, {{FileURL("/v/a.mov"), ScanItemStage::metadata},
                                  {FileURL("/v/a.mov"), ScanItemStage::metadata}});
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) || '|' || (MAX(updated_at) > 1) FROM scan_items WHERE stage = 'metadata' "
                           "AND path = '/v/a.mov';"),
              "1|1");
}

// An empty list has to return before it opens a transaction or reports a batch. The lock held by
// the other connection shows the first, the unchanged batch count the second.
TEST_F(ScanRuns, AnEmptyStageListWritesAndReportsNothing) {
    auto& monitor = ScanPerformanceMonitor::shared();
    const auto before = monitor.currentSnapshot();
    raw.execute("BEGIN IMMEDIATE;"); // a write would wait out the busy time-out here, then throw
    EXPECT_NO_THROW(store.recordScanItems(runID, {}));
    raw.execute("COMMIT;");
    EXPECT_EQ(monitor.currentSnapshot().databaseWriteBatches, before.databaseWriteBatches);
}

TEST_F(ScanRuns, AFailingStageRecordLeavesNoRowOfItsBatch) {
    // The trigger is stored in the database, so it also fires for the store's connection. It
    // refuses only the second path, by which time the first row has been inserted. ABORT undoes
    // just the failing statement, so finding no rows afterwards shows that the whole transaction
    // was rolled back.
    raw.execute("CREATE TRIGGER refuse BEFORE INSERT ON scan_items WHEN NEW.path = '/v/bad.mov' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(store.recordScanItems(runID, {{FileURL("/v/a.mov"), ScanItemStage::metadata},
                                               {FileURL("/v/bad.mov"), ScanItemStage::metadata}}),
                 SQLiteError);
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM scan_items;"), "0");
    // The store is usable afterwards (the transaction was rolled back, not left open).
    store.recordScanItems(runID, {{FileURL("/v/a.mov"), ScanItemStage::metadata}});
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM scan_items;"), "1");
}

TEST_F(ScanRuns, RecoveryFindsTheRunWithTheSameSetOfRoots) {
    store.beginScanRun(runID, folders({"/Volumes/B", "/Volumes/A"}));
    store.updateScanRunDiscoveredURLs(runID, {FileURL("/Volumes/A/x.mov")}, progressWith(0, "x.mov"));
    store.updateScanRunProgress(runID, ScanPhase::findDuplicates, progressWith(0, "x.mov"));

    // The wanted roots differ from the stored ones in order, in trailing slashes and by a repeated
    // entry. Once normalised and compared as sets, both sides are /Volumes/A and /Volumes/B.
    const auto found = store.recoverableScanRun({"/Volumes/A/", "/Volumes/B", "/Volumes/B//"});
    ASSERT_TRUE(found);
    RecoverableScanRun expected;
    expected.id = runID;
    // Roots come back in the order they were stored, not in the order of the request.
    expected.roots = folders({"/Volumes/B", "/Volumes/A"});
    expected.discoveredURLs = {FileURL("/Volumes/A/x.mov")};
    expected.startedAt = runTime("started_at");
    expected.updatedAt = runTime("updated_at");
    expected.currentPhase = ScanPhase::findDuplicates;
    expected.progress = progressWith(0, "x.mov");
    expected.progress.phase = ScanPhase::findDuplicates;
    EXPECT_EQ(*found, expected);

    // A subset, a superset and a spelling that differs only in case must all fail to match.
    for (const auto& other : std::vector<std::vector<std::string>>{{"/Volumes/A"}, {"/Volumes/A", "/Volumes/B", "/C"},
                                                                   {"/volumes/a", "/volumes/b"}}) {
        EXPECT_FALSE(store.recoverableScanRun(other)) << other.size();
    }
    // Completed and abandoned runs are never offered; a cancelled one is.
    store.markScanRunCancelled(runID, progressWith(0, ""));
    EXPECT_TRUE(store.recoverableScanRun({"/Volumes/A", "/Volumes/B"}));
    store.markScanRunCompleted(runID, progressWith(0, ""));
    EXPECT_FALSE(store.recoverableScanRun({"/Volumes/A", "/Volumes/B"}));
    store.beginScanRun(runID, folders({"/Volumes/A", "/Volumes/B"}));
    store.markScanRunAbandoned(runID);
    // An empty list of wanted roots accepts any run, so finding nothing here rules out the
    // abandoned run itself, not just its roots.
    EXPECT_FALSE(store.recoverableScanRun({}));
}

TEST_F(ScanRuns, RecoveryLooksAtTheTwelveNewestCandidatesOnly) {
    // With 11 newer candidates the wanted run is the twelfth and is still found; with 12 it is the
    // thirteenth and is not looked at.
    for (int newer : {11, 12}) {
        raw.execute("DELETE FROM scan_runs;");
        storedRun(runID.text(), jsonList({"/wanted"}), "running", 1000);
        for (int i = 0; i < newer; ++i) {
            storedRun(Uuid::random().text(), jsonList({"/other"}), i % 2 ? "running" : "cancelled", 2000 + i);
        }
        // Newer runs that are not candidates do not count.
        storedRun(Uuid::random().text(), jsonList({"/other"}), "completed", 5000);
        storedRun(Uuid::random().text(), jsonList({"/other"}), "abandoned", 5001);
        // If the completed and abandoned runs counted towards the limit, the wanted run would be
        // fourteenth even in the first round and would be missed.
        EXPECT_EQ(store.recoverableScanRun({"/wanted"}).has_value(), newer < 12) << newer;
    }
}

TEST_F(ScanRuns, RecoverySkipsDamagedRows) {
    const Uuid good = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    storedRun(good.text(), jsonList({"/a"}), "running", 100);
    // This row and the next are newer than the good one, at 400 and 300 against 100, so recovery
    // has to step over both instead of stopping at the first unusable row.
    storedRun("not-a-uuid", jsonList({"/a"}), "running", 400);
    storedRun(Uuid::random().text(), "x''", "running", 300);
    const auto fromAny = store.recoverableScanRun({});
    ASSERT_TRUE(fromAny);
    EXPECT_EQ(fromAny->id, good);
    EXPECT_EQ(store.recoverableScanRun({"/a"})->id, good);

    // Unreadable lists count as empty: no roots match a wanted path, discovery reads as none.
    raw.execute("UPDATE scan_runs SET discovered_paths_json = CAST('{bad' AS BLOB), current_phase = 'somePhase' "
                "WHERE id = '" + good.text() + "';");
    storedRun(Uuid::random().text(), "CAST('[1, 2]' AS BLOB)", "running", 50);
    const auto damaged = store.recoverableScanRun({"/a"});
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->discoveredURLs.empty());
    // A phase text that is not recognised reads as no phase instead of making the run
    // unrecoverable.
    EXPECT_EQ(damaged->currentPhase, std::nullopt);
    EXPECT_EQ(damaged->progress.phase, std::nullopt);
    EXPECT_EQ(damaged->progress.currentFile, "Resuming scan"); // no current file stored
    EXPECT_EQ(damaged->startedAt, Date::fromSecondsSince1970(1));
    EXPECT_EQ(damaged->updatedAt, Date::fromSecondsSince1970(100));
}

TEST_F(ScanRuns, TheResumeMessageCountsDiscoveredFiles) {
    std::string paths;
    for (int i = 0; i < 250; ++i) paths += std::string(paths.empty() ? "" : ",") + "\"/v/" + std::to_string(i) + ".mov\"";
    // The discovered_videos counter is left at its default of 0, so the total of 250 in the
    // message can only come from the length of the list.
    storedRun(runID.text(), jsonList({"/v"}), "running", 1700000000, ", discovered_paths_json, analyzed_videos",
              ", CAST('[" + paths + "]' AS BLOB), 120");
    const auto withFiles = store.recoverableScanRun({"/v"});
    ASSERT_TRUE(withFiles);
    EXPECT_EQ(withFiles->discoveredURLs.size(), 250u);
    const std::string when = AppFormatters::dateTime(Date::fromSecondsSince1970(1700000000));
    EXPECT_EQ(withFiles->resumeMessage(), "Veradon found an interrupted scan from " + when +
                                              " with 120 of 250 videos checked. You can resume it or start over.");

    // With neither a list nor a counter the total is 0, and the message leaves out the part about
    // checked videos.
    RecoverableScanRun empty = *withFiles;
    empty.discoveredURLs.clear();
    empty.progress = ScanProgress{};
    EXPECT_EQ(empty.resumeMessage(),
              "Veradon found an interrupted scan from " + when + ". You can resume it or start over.");
    empty.progress.discoveredVideos = 300; // the larger count wins
    EXPECT_NE(empty.resumeMessage().find("with 0 of 300 videos"), std::string::npos);
}

// These texts are what the stage column of scan_items holds, so they have to stay stable for
// stored rows to remain readable. Parsing is exact and case-sensitive: Metadata and exacthash are
// refused, not corrected.
TEST(ScanItemStageText, RawTextsRoundTripAndNothingElseParses) {
    const std::pair<ScanItemStage, const char*> stages[] = {
        {ScanItemStage::metadata, "metadata"},   {ScanItemStage::skipped, "skipped"},
        {ScanItemStage::probe, "probe"},         {ScanItemStage::fingerprint, "fingerprint"},
        {ScanItemStage::exactHash, "exactHash"}, {ScanItemStage::verification, "verification"},
        {ScanItemStage::grouped, "grouped"},
    };
    for (const auto& [stage, text] : stages) {
        EXPECT_EQ(rawValue(stage), text);
        EXPECT_EQ(parse<ScanItemStage>(text), stage);
    }
    for (const char* other : {"", "Metadata", "exacthash", "hash"}) EXPECT_EQ(parse<ScanItemStage>(other), std::nullopt);
}
