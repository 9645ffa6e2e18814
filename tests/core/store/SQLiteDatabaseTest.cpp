/*
 * Exercises the SQLite wrapper against real database files in temporary folders: opening, running
 * SQL, binding and reading values, transactions, the write-ahead log and the errors each step
 * raises. A connection prepares statements, which are bound, stepped and read, while a Transaction
 * scope begins in its constructor and rolls back in its destructor unless committed. The last test
 * carries captured exceptions into DiskFullError, which sorts failures for want of room from the
 * rest.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/ErrorDescription.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/FullDiskVfs.hpp"
#include "support/TempDir.hpp"

using veradon::DiskFullError;
using veradon::SQLiteDatabase;
using veradon::SQLiteError;
using veradon::describeError;
using veradon::test::TempDir;
namespace test = veradon::test;

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. The statement lives only for the call, so no read stays open between
// checks.
std::int64_t count(SQLiteDatabase& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.nextRow()) << sql;
    return statement.columnInt64(0);
}

std::string textOf(SQLiteDatabase& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.nextRow()) << sql;
    return statement.columnText(0).value_or("<null>");
}

// A query that compiles but fails when stepped.
constexpr const char* kFailingQuery = "SELECT json('not json');";

} // namespace

TEST(SQLiteDatabase, OpeningCreatesFoldersAndFileInWriteAheadMode) {
    TempDir dir;
    const auto path = dir / "a/b/c/test.sqlite";
    SQLiteDatabase db(path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(textOf(db, "PRAGMA journal_mode;"), "wal");
    // Unlike the journal mode, which is stored in the file, this setting belongs to the connection
    // and has to be asked for on the one under test.
    EXPECT_EQ(count(db, "PRAGMA synchronous;"), 1); // NORMAL
    EXPECT_EQ(db.path(), path);
}

TEST(SQLiteDatabase, OpenFailuresCarryTheirOwnErrors) {
    TempDir dir;
    // A folder where the file should be: SQLite cannot open it.
    std::filesystem::create_directories(dir / "folder.sqlite");
    try {
        SQLiteDatabase db(dir / "folder.sqlite");
        FAIL() << "opening a folder succeeded";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::open);
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the text is SQLite's own and may vary.
        EXPECT_EQ(std::string(error.what()).rfind("Could not open cache database: ", 0), 0u) << error.what();
        EXPECT_FALSE(error.message().empty());
    }
    // A file where a parent folder should be: the file system's error, not SQLite's.
    dir.write("plain", "x");
    EXPECT_THROW(SQLiteDatabase(dir / "plain/sub/test.sqlite"), std::filesystem::filesystem_error);
}

// The error kind follows the call that failed, not the cause: text that does not parse is an
// execute error from execute() and a prepare error from prepare(). Only those two carry the SQL in
// their text.
TEST(SQLiteDatabase, ExecutePrepareAndStepErrorsDescribeTheFailure) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("CREATE TABLE t (k TEXT PRIMARY KEY NOT NULL); INSERT INTO t VALUES ('a');");

    try {
        db.execute("BOGUS;");
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::execute);
        EXPECT_EQ(error.sql(), "BOGUS;");
        EXPECT_EQ(std::string(error.what()), "Could not execute SQL (BOGUS;): " + error.message());
    }
    try {
        db.prepare("SELECT v FROM nowhere;");
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::prepare);
        EXPECT_EQ(std::string(error.what()), "Could not prepare SQL (SELECT v FROM nowhere;): " + error.message());
        EXPECT_NE(error.message().find("no such table: nowhere"), std::string::npos) << error.message();
    }
    auto insert = db.prepare("INSERT INTO t VALUES (?);");
    // The key 'a' is already in the table. Binding it succeeds; the conflict appears only when the
    // insert runs.
    insert.bindText(1, "a");
    try {
        insert.run();
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::step);
        EXPECT_EQ(std::string(error.what()), "SQLite step failed: " + error.message());
        EXPECT_NE(error.message().find("UNIQUE"), std::string::npos) << error.message();
    }
}

TEST(SQLiteDatabase, ExecuteRunsEveryStatementButPrepareCompilesOnlyTheFirst) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t;"), 2);

    // The second INSERT is dropped without an error, so the table ends with 3 rows and a maximum
    // of 3, where execute() would have given 4 and 4.
    db.prepare("INSERT INTO t VALUES (3); INSERT INTO t VALUES (4);").run();
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t;"), 3);
    EXPECT_EQ(count(db, "SELECT MAX(v) FROM t;"), 3);
}

TEST(SQLiteDatabase, BindsAndReadsEveryKindOfValue) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("CREATE TABLE t (a TEXT, b BLOB, c REAL, d INTEGER, e INTEGER, f TEXT, g BLOB, h REAL, i INTEGER);");
    // Parameters count from 1 and result columns from 0, so what is bound at 4 is read back at 3.
    auto insert = db.prepare("INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?);");
    const std::string temporary = "caf\xC3\xA9"; // the bound temporary dies before the step
    // This string and the vector on the next line are gone by the time run() steps the statement,
    // so each binding needs its own copy of the bytes.
    insert.bindText(1, std::string(temporary));
    insert.bindData(2, std::vector<std::uint8_t>{0, 1, 255});
    // A quarter has an exact binary form, which lets the value be compared with == after the round
    // trip.
    insert.bindDouble(3, 1700000000.25);
    // The lowest 64-bit value would not survive a detour through a 32-bit integer.
    insert.bindInt64(4, INT64_MIN);
    insert.bindBool(5, true);
    insert.bindOptionalText(6, std::nullopt);
    insert.bindOptionalData(7, std::nullopt);
    insert.bindOptionalDouble(8, std::nullopt);
    insert.bindOptionalInt64(9, std::nullopt);
    insert.run();

    auto row = db.prepare("SELECT a, b, c, d, e, f, g, h, i FROM t;");
    ASSERT_TRUE(row.nextRow());
    EXPECT_EQ(row.columnText(0), temporary);
    EXPECT_EQ(row.columnData(1), (std::vector<std::uint8_t>{0, 1, 255}));
    EXPECT_EQ(row.columnDouble(2), 1700000000.25);
    EXPECT_EQ(row.columnInt64(3), INT64_MIN);
    EXPECT_TRUE(row.columnBool(4));
    EXPECT_EQ(row.columnText(5), std::nullopt);
    EXPECT_EQ(row.columnData(6), std::nullopt);
    EXPECT_EQ(row.columnOptionalDouble(7), std::nullopt);
    EXPECT_EQ(row.columnOptionalInt64(8), std::nullopt);
    EXPECT_EQ(row.columnOptionalInt64(3), INT64_MIN);
    EXPECT_FALSE(row.nextRow());
}

TEST(SQLiteDatabase, EmptyDataIsAZeroLengthBlobThatReadsAsAbsent) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("CREATE TABLE t (b BLOB);");
    auto insert = db.prepare("INSERT INTO t VALUES (?);");
    // An empty vector may have a null data pointer, and SQLite binds a null blob pointer as NULL.
    // The typeof check proves that a blob was stored all the same.
    insert.bindData(1, std::vector<std::uint8_t>{});
    insert.run();
    EXPECT_EQ(textOf(db, "SELECT typeof(b) FROM t;"), "blob");
    EXPECT_EQ(count(db, "SELECT length(b) FROM t;"), 0);
    auto row = db.prepare("SELECT b FROM t;");
    ASSERT_TRUE(row.nextRow());
    // columnData() gives nullopt for NULL and for an empty blob alike; columnIsNull() is what
    // tells them apart.
    EXPECT_FALSE(row.columnIsNull(0));
    EXPECT_EQ(row.columnData(0), std::nullopt);
}

// Three ways to step, three answers to a failure: step() returns false just as at the end of the
// rows, nextRow() throws, and tryStep() returns the result code. A caller of step() cannot tell a
// broken query from an empty one.
TEST(SQLiteDatabase, AFailingQueryStepEndsTheRowsUnlessReadStrictly) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    EXPECT_FALSE(db.prepare(kFailingQuery).step());
    try {
        db.prepare(kFailingQuery).nextRow();
        FAIL() << "a failing step read as no row";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::step);
        EXPECT_NE(error.message().find("malformed JSON"), std::string::npos) << error.message();
    }
    EXPECT_NE(db.prepare(kFailingQuery).tryStep(), veradon::sqlite_result::row);
    EXPECT_NE(db.tryExecute("BOGUS;"), veradon::sqlite_result::ok);
    // The query yields a row, yet the result is ok and not row, because executing runs a statement
    // to its end.
    EXPECT_EQ(db.tryExecute("SELECT 1;"), veradon::sqlite_result::ok);
}

TEST(SQLiteDatabase, ResetAndClearedBindingsReuseAStatement) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("CREATE TABLE t (k INTEGER, v TEXT);");
    auto insert = db.prepare("INSERT INTO t VALUES (?, ?);");
    insert.bindInt(1, 1);
    insert.bindText(2, "one");
    insert.run();
    // SQLite refuses new bindings on a statement that has run until it is reset, and a reset alone
    // keeps the old values. Without clearBindings() the second row would be (2, 'one') instead of
    // (2, NULL).
    insert.reset();
    insert.clearBindings();
    insert.bindInt(1, 2);
    insert.run();
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t;"), 2);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t WHERE k = 2 AND v IS NULL;"), 1);
    // Counts the rows of the latest INSERT, UPDATE or DELETE only, so it is 1 and not 2, and the
    // SELECTs in between do not alter it.
    EXPECT_EQ(db.changes(), 1);
}

TEST(SQLiteDatabase, TransactionsCommitOrRollBack) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("CREATE TABLE t (v INTEGER);");
    {
        SQLiteDatabase::Transaction transaction(db);
        db.execute("INSERT INTO t VALUES (1);");
        transaction.commit();
    }
    try {
        SQLiteDatabase::Transaction transaction(db);
        db.execute("INSERT INTO t VALUES (2);");
        // Unwinding destroys the uncommitted scope before the handler is entered, so the insert of
        // 2 is already undone there.
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t;"), 1);
    // No transaction is left open: a new one can begin.
    SQLiteDatabase::Transaction again(db);
    again.commit();
}

TEST(SQLiteDatabase, AFailingCommitRollsBackAndThrowsTheCommitError) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("PRAGMA foreign_keys = ON;"
               "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
               "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);");
    try {
        SQLiteDatabase::Transaction transaction(db);
        db.execute("INSERT INTO child VALUES (7);"); // checked only at COMMIT
        // SQLite leaves the transaction open when a deferred foreign key fails at COMMIT. The
        // scope must therefore roll back itself, and still report the COMMIT error rather than
        // anything from the rollback.
        transaction.commit();
        FAIL() << "commit succeeded";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::execute);
        EXPECT_EQ(error.sql(), "COMMIT;");
        EXPECT_NE(error.message().find("FOREIGN KEY"), std::string::npos) << error.message();
    }
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM child;"), 0);
    SQLiteDatabase::Transaction again(db); // the failed one was rolled back, not left open
    again.commit();
}

// A constructor that throws never gets its destructor run, so the failed scope cannot roll back
// the transaction that was there before it.
TEST(SQLiteDatabase, BeginFailureIsThrownWithNothingToRollBack) {
    TempDir dir;
    SQLiteDatabase db(dir / "t.sqlite");
    db.execute("BEGIN;");
    try {
        SQLiteDatabase::Transaction nested(db);
        FAIL() << "a nested BEGIN succeeded";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.sql(), "BEGIN IMMEDIATE TRANSACTION;");
    }
    // The outer transaction is still open (the failed scope did not roll it back).
    EXPECT_NE(db.tryExecute("BEGIN;"), veradon::sqlite_result::ok);
    // COMMIT fails when no transaction is active, so this also shows that the outer one survived.
    db.execute("COMMIT;");
}

TEST(SQLiteDatabase, TruncatingTheWriteAheadLogEmptiesIt) {
    TempDir dir;
    const auto path = dir / "t.sqlite";
    SQLiteDatabase db(path);
    db.execute("CREATE TABLE t (v BLOB); INSERT INTO t VALUES (zeroblob(100000));");
    const auto wal = std::filesystem::path(path.string() + "-wal");
    ASSERT_GT(std::filesystem::file_size(wal), 0u);
    db.truncateWriteAheadLog();
    // Measured while the connection is open: closing the last one normally deletes the log, and
    // file_size would then throw.
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
}

TEST(SQLiteDatabase, TwoConnectionsSeeEachOthersCommits) {
    TempDir dir;
    SQLiteDatabase writer(dir / "t.sqlite");
    // Opened before the table exists, so the reader must also pick up the changed schema.
    SQLiteDatabase reader(dir / "t.sqlite");
    writer.execute("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (42);");
    EXPECT_EQ(count(reader, "SELECT v FROM t;"), 42);
}

// A write the disk has no room for is told apart from every other failure: SQLite's own page limit
// and a full disk under the file both give "database or disk is full", as does an I/O error whose
// system error says the disk or the quota is full. DiskFullError turns exactly those into the text
// the user reads.
TEST(SQLiteDatabase, AWriteWithoutRoomIsADiskFullErrorAndNothingElseIs) {
    TempDir dir;
    const std::string fullText = "The disk holding Veradon's data is full. Free some space and scan again.";
    // Runs a write that has to fail and returns its exception, which the pointer keeps alive after
    // the handler ends. If the write succeeds, ADD_FAILURE records it and null is returned, since
    // FAIL cannot be used in a lambda that returns a value.
    const auto caught = [](const std::function<void()>& write) -> std::exception_ptr {
        try {
            write();
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the write succeeded";
        return nullptr;
    };
    const auto fillWith = [](SQLiteDatabase& db) {
        auto insert = db.prepare("INSERT INTO t VALUES (?);");
        // 64 KiB is the largest page size SQLite allows, so with its header the row cannot fit
        // into the table's existing page and the file must grow.
        insert.bindData(1, std::vector<std::uint8_t>(64 * 1024, 7));
        insert.run();
    };

    // SQLite's page limit of the connection.
    SQLiteDatabase limited(dir / "limited.sqlite");
    limited.execute("CREATE TABLE t (v BLOB);");
    // The limit is set to the pages already in use, so the next page needed is refused although
    // the real disk has room.
    limited.execute("PRAGMA max_page_count = " + std::to_string(count(limited, "PRAGMA page_count;")) + ";");
    const std::exception_ptr pageLimit = caught([&] { fillWith(limited); });

    // A disk that fills up under an open connection; the database reads on and writes again once
    // there is room.
    std::exception_ptr diskFull;
    {
        // Declared before the connection, so it is in place when the file is opened and is
        // destroyed only after the connection has closed.
        test::FullDiskVfs disk;
        SQLiteDatabase db(dir / "disk.sqlite");
        db.execute("CREATE TABLE t (v BLOB);");
        disk.fill();
        diskFull = caught([&] { fillWith(db); });
        // Proves that the failure came from the simulated disk and not from somewhere else in the
        // insert.
        EXPECT_GT(disk.refusedWrites(), 0);
        // Reading still works while the disk is full, and the refused insert left no row behind.
        EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t;"), 0);
        disk.clear();
        fillWith(db);
        EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t;"), 1);
    }

    SQLiteDatabase db(dir / "other.sqlite");
    db.execute("CREATE TABLE u (k TEXT PRIMARY KEY NOT NULL); INSERT INTO u VALUES ('a');");
    const std::exception_ptr constraint = caught([&] { db.execute("INSERT INTO u VALUES ('a');"); });

    struct Case {
        const char* name;
        std::exception_ptr error;
        bool full;
    };
    // A system error counts only together with an I/O error code, so ENOSPC beside the read-only
    // code does not match. Extended codes keep the primary code in their low byte: 4874 is 19 *
    // 256 + 10, and so is treated like 10. The runtime_error with SQLite's wording shows that the
    // error's type decides, not its text.
    const std::vector<Case> cases{
        {"page limit", pageLimit, true},
        {"full disk", diskFull, true},
        {"I/O error, no space", std::make_exception_ptr(SQLiteError::step("disk I/O error", 10, ENOSPC)), true},
        {"I/O error, quota", std::make_exception_ptr(SQLiteError::step("disk I/O error", 4874, EDQUOT)), true},
        {"I/O error, other", std::make_exception_ptr(SQLiteError::step("disk I/O error", 10, EIO)), false},
        {"read-only file, no space", std::make_exception_ptr(SQLiteError::step("readonly", 8, ENOSPC)), false},
        {"constraint", constraint, false},
        {"not SQLite", std::make_exception_ptr(std::runtime_error("database or disk is full")), false},
        {"no error", nullptr, false},
        {"already a DiskFullError", std::make_exception_ptr(DiskFullError()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiskFullError::matches(c.error), c.full);
        if (c.full) {
            EXPECT_EQ(DiskFullError::describe(c.error), fullText);
            EXPECT_THROW(DiskFullError::throwIfMatches(c.error), DiskFullError);
        } else {
            // Also covers the null pointer, which must pass through without being rethrown.
            EXPECT_NO_THROW(DiskFullError::throwIfMatches(c.error));
        }
    }
    // An error that is not about room keeps its ordinary description, so callers can pass any of
    // these errors to describe() without asking matches() first.
    EXPECT_EQ(DiskFullError::describe(constraint), describeError(constraint));
}
