#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace veradon {

// A failure of the database layer. what() is the localized, user-readable description; the parts
// it was made from stay available for logs and tests. `systemErrno` is the operating system's error
// of the connection's last failed file operation (sqlite3_system_errno), 0 when unknown.
class SQLiteError : public std::runtime_error {
public:
    enum class Kind { open, execute, prepare, step, checkpoint };

    static SQLiteError open(std::string message, int code, int systemErrno = 0);
    static SQLiteError execute(std::string message, std::string sql, int code, int systemErrno = 0);
    static SQLiteError prepare(std::string message, std::string sql, int code, int systemErrno = 0);
    static SQLiteError step(std::string message, int code, int systemErrno = 0);
    static SQLiteError checkpoint(std::string message, int code, int systemErrno = 0);

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const std::string& sql() const { return sql_; } // empty for open, step and checkpoint
    int resultCode() const { return code_; }        // SQLite's result code of the failing call
    int systemErrno() const { return systemErrno_; }
    // The write was refused because the disk (or the user's quota on it) is full: SQLite's "database
    // or disk is full", or an I/O error whose system error is ENOSPC or EDQUOT.
    bool isDiskFull() const;

private:
    SQLiteError(Kind kind, std::string description, std::string message, std::string sql, int code, int systemErrno);

    Kind kind_;
    std::string message_;
    std::string sql_;
    int code_;
    int systemErrno_;
};

// SQLite's primary result codes that callers of the code-returning forms compare against.
namespace sqlite_result {
inline constexpr int ok = 0;
inline constexpr int busy = 5;
inline constexpr int locked = 6;
inline constexpr int row = 100;
inline constexpr int done = 101;
} // namespace sqlite_result

// One prepared statement, finalized exactly once when the object goes away. Move-only.
// Parameter indexes start at 1, column indexes at 0. Text and blob binds copy the bytes, so the
// caller's buffer may die at once. Used on the thread (or under the lock) of its connection.
class SQLiteStatement {
public:
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    void bindText(int index, std::string_view text);
    void bindOptionalText(int index, const std::optional<std::string>& text);
    // Empty data binds a zero-length blob, not NULL.
    void bindData(int index, std::span<const std::uint8_t> bytes);
    void bindOptionalData(int index, const std::optional<std::vector<std::uint8_t>>& bytes);
    void bindDouble(int index, double value);
    void bindOptionalDouble(int index, std::optional<double> value);
    void bindInt64(int index, std::int64_t value);
    void bindOptionalInt64(int index, std::optional<std::int64_t> value);
    void bindInt(int index, std::int32_t value);
    void bindBool(int index, bool value); // 1 or 0
    void bindNull(int index);

    // Strict query step, for every read whose partial result would mislead: true for a row, false
    // at the end, SQLiteError::step for anything else (busy, I/O, corruption).
    bool nextRow();
    // Quiet query step, only for single-row lookups where a failure may count as "none": true for
    // a row; anything else (the end, or an error) ends the rows.
    bool step();
    // Write step: must finish (SQLITE_DONE), else SQLiteError::step with the connection's message.
    void run();
    // The same, with `failureMessage` as the error's message.
    void run(std::string_view failureMessage);
    // Code-returning step for callers that treat "busy" as a normal answer.
    int tryStep() noexcept;

    void reset() noexcept;
    void clearBindings() noexcept;

    int columnCount() const;
    bool columnIsNull(int index) const;
    // Absent for NULL or when SQLite gives no text pointer.
    std::optional<std::string> columnText(int index) const;
    // Absent for NULL or when SQLite gives no pointer (a zero-length blob reads as absent).
    std::optional<std::vector<std::uint8_t>> columnData(int index) const;
    // The same bytes without a copy, valid until the statement steps, resets or goes away.
    std::optional<std::span<const std::uint8_t>> columnBytes(int index) const;
    std::int64_t columnInt64(int index) const;
    std::int32_t columnInt(int index) const;
    double columnDouble(int index) const;
    bool columnBool(int index) const; // true when not 0
    std::optional<std::int64_t> columnOptionalInt64(int index) const;
    std::optional<double> columnOptionalDouble(int index) const;

private:
    friend class SQLiteDatabase;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    explicit SQLiteStatement(sqlite3_stmt* statement);
    SQLiteError stepError(int code) const;

    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// One connection to a database file: opened read-write (created when missing) in serialized mode,
// busy timeout 5000 ms (see `setBusyTimeout`), write-ahead log, synchronous NORMAL. Closed when the
// object goes away.
// No statement cache: every caller prepares, binds, steps and lets its statement go.
//
// Threading: the connection is serialized, so calls from several threads are safe; callers that
// need several statements to stay together (transactions) hold their own lock around them.
class SQLiteDatabase {
public:
    // Creates the folders above the file (0700; a failure is std::filesystem::filesystem_error),
    // opens the file, keeps it and its log and shared-memory files for this user alone (0600) and
    // sets the connection up; SQLiteError on failure.
    explicit SQLiteDatabase(const std::filesystem::path& path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // How long the connections opened from now on wait for another connection's lock before an
    // operation fails as busy; 5000 ms unless set. Process-wide, for tests that hold a lock on
    // purpose and must not wait the full time for each failure.
    static void setBusyTimeout(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

    // Runs every statement of the text in order; SQLiteError::execute with the whole text on failure.
    void execute(std::string_view sql);
    // The same, returning SQLite's result code instead of throwing (for callers to whom "busy" is normal).
    int tryExecute(std::string_view sql) noexcept;

    // Compiles the first statement of the text; SQLiteError::prepare with the whole text on failure.
    SQLiteStatement prepare(std::string_view sql);

    // Checkpoints every attached database in TRUNCATE mode; SQLiteError::checkpoint on failure.
    void truncateWriteAheadLog();

    // Rows changed by the most recent write statement of this connection.
    std::int64_t changes() const;

    // Starts counting this connection's writes to `table` of the main database (a fixed name, never
    // from outside): each row a statement inserts, updates or deletes (a DELETE of every row too)
    // and each rollback, which may undo such a write, moves `countedWrites()` on. Temporary triggers
    // count, so the table must exist; they last as long as the connection. One table a connection.
    void countWritesTo(std::string_view table);
    std::uint64_t countedWrites() const { return countedWrites_.load(); }

    // SQLite's message for the connection's last failure.
    std::string message() const;
    // SQLite's message for a connection, or the localized "Unknown SQLite error" without one.
    static std::string message(sqlite3* db);

    // An immediate transaction as a scope: BEGIN IMMEDIATE in the constructor (its failure is thrown,
    // nothing to roll back), COMMIT in commit(). Unless committed, the destructor rolls back and
    // ignores a failure of the rollback. A failing COMMIT is rolled back and its error thrown.
    class Transaction {
    public:
        explicit Transaction(SQLiteDatabase& database);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        void commit();

    private:
        SQLiteDatabase& database_;
        bool finished_ = false;
    };

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };

    std::filesystem::path path_;
    std::unique_ptr<sqlite3, Closer> db_;
    std::atomic<std::uint64_t> countedWrites_{0};
};

} // namespace veradon
