/*
 * Wraps SQLite's C interface in owning objects and turns its result codes into SQLiteError.
 * Opening a database narrows the file's permissions and sets the connection up; prepare() then
 * yields statements that are bound, stepped and read, and reset before they run again. Messages
 * and system errors are read from the connection, so they must be collected before another call on
 * it replaces them. Transaction brackets several calls, and countWritesTo() has triggers and a
 * rollback hook advance a counter kept in the database object.
 */
#include "core/store/SQLiteDatabase.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <utility>

#include "core/base/Localization.hpp"
#include "platform/files/io/DiskFull.hpp"
#include "platform/files/paths/PrivateFolder.hpp"

namespace veradon {

static_assert(sqlite_result::ok == SQLITE_OK && sqlite_result::busy == SQLITE_BUSY &&
              sqlite_result::locked == SQLITE_LOCKED && sqlite_result::row == SQLITE_ROW &&
              sqlite_result::done == SQLITE_DONE);

// ---- SQLiteError -----------------------------------------------------------------------------

SQLiteError::SQLiteError(Kind kind, std::string description, std::string message, std::string sql, int code,
                         int systemErrno)
    : std::runtime_error(std::move(description)),
      kind_(kind),
      message_(std::move(message)),
      sql_(std::move(sql)),
      code_(code),
      systemErrno_(systemErrno) {}

// The description is built first because the return line moves the message away.
SQLiteError SQLiteError::open(std::string message, int code, int systemErrno) {
    auto description = L10n::format("Could not open cache database: %@", {message});
    return SQLiteError(Kind::open, std::move(description), std::move(message), {}, code, systemErrno);
}

SQLiteError SQLiteError::execute(std::string message, std::string sql, int code, int systemErrno) {
    auto description = L10n::format("Could not execute SQL (%@): %@", {sql, message});
    return SQLiteError(Kind::execute, std::move(description), std::move(message), std::move(sql), code, systemErrno);
}

SQLiteError SQLiteError::prepare(std::string message, std::string sql, int code, int systemErrno) {
    auto description = L10n::format("Could not prepare SQL (%@): %@", {sql, message});
    return SQLiteError(Kind::prepare, std::move(description), std::move(message), std::move(sql), code, systemErrno);
}

SQLiteError SQLiteError::step(std::string message, int code, int systemErrno) {
    auto description = L10n::format("SQLite step failed: %@", {message});
    return SQLiteError(Kind::step, std::move(description), std::move(message), {}, code, systemErrno);
}

SQLiteError SQLiteError::checkpoint(std::string message, int code, int systemErrno) {
    auto description = L10n::format("Could not checkpoint cache database: %@", {message});
    return SQLiteError(Kind::checkpoint, std::move(description), std::move(message), {}, code, systemErrno);
}

bool SQLiteError::isDiskFull() const {
    // Extended result codes carry the primary code in their low byte.
    const int primary = code_ & 0xff;
    // SQLITE_FULL is enough by itself, but an I/O error has many causes. Code 778
    // (SQLITE_IOERR_WRITE) & 0xff gives 10, SQLITE_IOERR, so the system error decides.
    if (primary == SQLITE_FULL) return true;
    return primary == SQLITE_IOERR && veradon::isDiskFull(systemErrno_);
}

// ---- SQLiteStatement -------------------------------------------------------------------------

void SQLiteStatement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

SQLiteStatement::SQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept = default;
SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept = default;
SQLiteStatement::~SQLiteStatement() = default;

namespace {

// A bind fails only for a wrong index or a misused statement: a programming error, reported as a
// step failure so that the write it belongs to is abandoned.
void checkBind(sqlite3_stmt* statement, int code) {
    if (code != SQLITE_OK) {
        sqlite3* db = sqlite3_db_handle(statement);
        throw SQLiteError::step(SQLiteDatabase::message(db), code, sqlite3_system_errno(db));
    }
}

} // namespace

void SQLiteStatement::bindText(int index, std::string_view text) {
    checkBind(statement_.get(), sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(),
                                                    SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SQLiteStatement::bindOptionalText(int index, const std::optional<std::string>& text) {
    if (text) bindText(index, *text);
    else bindNull(index);
}

void SQLiteStatement::bindData(int index, std::span<const std::uint8_t> bytes) {
    // A null pointer would bind NULL; an empty span still binds a zero-length blob.
    static const std::uint8_t empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    checkBind(statement_.get(), sqlite3_bind_blob64(statement_.get(), index, data, bytes.size(), SQLITE_TRANSIENT));
}

void SQLiteStatement::bindOptionalData(int index, const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (bytes) bindData(index, *bytes);
    else bindNull(index);
}

void SQLiteStatement::bindDouble(int index, double value) {
    checkBind(statement_.get(), sqlite3_bind_double(statement_.get(), index, value));
}

void SQLiteStatement::bindOptionalDouble(int index, std::optional<double> value) {
    if (value) bindDouble(index, *value);
    else bindNull(index);
}

void SQLiteStatement::bindInt64(int index, std::int64_t value) {
    checkBind(statement_.get(), sqlite3_bind_int64(statement_.get(), index, value));
}

void SQLiteStatement::bindOptionalInt64(int index, std::optional<std::int64_t> value) {
    if (value) bindInt64(index, *value);
    else bindNull(index);
}

void SQLiteStatement::bindInt(int index, std::int32_t value) {
    checkBind(statement_.get(), sqlite3_bind_int(statement_.get(), index, value));
}

void SQLiteStatement::bindBool(int index, bool value) { bindInt(index, value ? 1 : 0); }

void SQLiteStatement::bindNull(int index) { checkBind(statement_.get(), sqlite3_bind_null(statement_.get(), index)); }

int SQLiteStatement::tryStep() noexcept { return sqlite3_step(statement_.get()); }

bool SQLiteStatement::step() { return tryStep() == SQLITE_ROW; }

// Call this right after the failed step, while the connection still holds that step's message and
// system error.
SQLiteError SQLiteStatement::stepError(int code) const {
    sqlite3* db = sqlite3_db_handle(statement_.get());
    return SQLiteError::step(SQLiteDatabase::message(db), code, sqlite3_system_errno(db));
}

bool SQLiteStatement::nextRow() {
    const int code = tryStep();
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw stepError(code);
}

void SQLiteStatement::run() {
    const int code = tryStep();
    // A row counts as a failure here too: SQLITE_ROW is not SQLITE_DONE, so a statement that
    // returns rows belongs to nextRow().
    if (code != SQLITE_DONE) throw stepError(code);
}

void SQLiteStatement::run(std::string_view failureMessage) {
    const int code = tryStep();
    if (code != SQLITE_DONE) {
        const int systemErrno = sqlite3_system_errno(sqlite3_db_handle(statement_.get()));
        throw SQLiteError::step(std::string(failureMessage), code, systemErrno);
    }
}

// Bound values survive a reset; clearBindings() is what sets them back to NULL.
void SQLiteStatement::reset() noexcept { sqlite3_reset(statement_.get()); }
void SQLiteStatement::clearBindings() noexcept { sqlite3_clear_bindings(statement_.get()); }

int SQLiteStatement::columnCount() const { return sqlite3_column_count(statement_.get()); }

bool SQLiteStatement::columnIsNull(int index) const {
    return sqlite3_column_type(statement_.get(), index) == SQLITE_NULL;
}

std::optional<std::string> SQLiteStatement::columnText(int index) const {
    if (columnIsNull(index)) return std::nullopt;
    const auto* text = sqlite3_column_text(statement_.get(), index);
    if (!text) return std::nullopt;
    // The length is asked after the text, since fetching the text may convert the value and change
    // its byte count. Using it keeps embedded null characters.
    const int length = sqlite3_column_bytes(statement_.get(), index);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

std::optional<std::span<const std::uint8_t>> SQLiteStatement::columnBytes(int index) const {
    if (columnIsNull(index)) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_.get(), index));
    // An empty span bound by bindData() therefore comes back as absent, and only columnIsNull()
    // tells it from NULL.
    if (!bytes) return std::nullopt;
    const int length = sqlite3_column_bytes(statement_.get(), index);
    return std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length));
}

std::optional<std::vector<std::uint8_t>> SQLiteStatement::columnData(int index) const {
    const auto bytes = columnBytes(index);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// NULL reads as 0 through the plain numeric forms, so a column that may hold NULL needs the
// optional ones below.
std::int64_t SQLiteStatement::columnInt64(int index) const { return sqlite3_column_int64(statement_.get(), index); }
std::int32_t SQLiteStatement::columnInt(int index) const { return sqlite3_column_int(statement_.get(), index); }
double SQLiteStatement::columnDouble(int index) const { return sqlite3_column_double(statement_.get(), index); }
// Reads 64 bits because columnInt() keeps only the low 32: 4294967296 would come out as 0 and so
// as false.
bool SQLiteStatement::columnBool(int index) const { return columnInt64(index) != 0; }

std::optional<std::int64_t> SQLiteStatement::columnOptionalInt64(int index) const {
    if (columnIsNull(index)) return std::nullopt;
    return columnInt64(index);
}

std::optional<double> SQLiteStatement::columnOptionalDouble(int index) const {
    if (columnIsNull(index)) return std::nullopt;
    return columnDouble(index);
}

// ---- SQLiteDatabase --------------------------------------------------------------------------

namespace {

std::atomic<int> busyTimeoutMilliseconds{static_cast<int>(SQLiteDatabase::kDefaultBusyTimeout.count())};

// The database lists a user's files: it is for that user alone. SQLite makes a new file 0644 (less
// the umask) and gives its log and shared-memory files the database's mode when it makes them, so
// taking the group's and others' permissions from the database right after opening keeps them all
// 0600; those an earlier version left open are closed here too. A memory database has no file.
void closeToOthers(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || *file == '\0') return;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string name = std::string(file) + suffix;
        struct stat status {};
        // For a regular file with mode 0644, the bits under 0077 are 0044, so the mode becomes
        // 0644 & 07700 = 0600. A log or shared-memory file that does not exist fails stat and is
        // passed over.
        if (::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0077) != 0) {
            ::chmod(name.c_str(), status.st_mode & 07700);
        }
    }
}

} // namespace

void SQLiteDatabase::setBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeoutMilliseconds = static_cast<int>(timeout.count());
}

// With sqlite3_close_v2 a statement may outlive its database object: SQLite keeps the connection
// until the last statement is finalized.
void SQLiteDatabase::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path) : path_(path) {
    if (path.has_parent_path()) privateFolder::make(path.parent_path());

    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                     nullptr);
    // The handle is owned from here on, also when opening failed (SQLite may still allocate one).
    db_.reset(raw);
    if (code != SQLITE_OK) throw SQLiteError::open(message(raw), code, raw ? sqlite3_system_errno(raw) : 0);

    closeToOthers(raw);
    sqlite3_busy_timeout(raw, busyTimeoutMilliseconds);
    execute("PRAGMA journal_mode = WAL;");
    // In write-ahead-log mode NORMAL syncs at checkpoints rather than at each commit: a power cut
    // may lose the latest commits but leaves the database consistent.
    execute("PRAGMA synchronous = NORMAL;");
}

SQLiteDatabase::~SQLiteDatabase() = default;

std::string SQLiteDatabase::message(sqlite3* db) {
    if (!db) return L10n::tr("Unknown SQLite error");
    return sqlite3_errmsg(db);
}

std::string SQLiteDatabase::message() const { return message(db_.get()); }

// sqlite3_exec stops at the first failing statement, and those before it keep their effect unless
// a transaction surrounds them. The text is copied because a string_view need not end in a null
// character.
int SQLiteDatabase::tryExecute(std::string_view sql) noexcept {
    try {
        const std::string text(sql);
        return sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr);
    } catch (...) {
        return SQLITE_NOMEM;
    }
}

void SQLiteDatabase::execute(std::string_view sql) {
    const int code = tryExecute(sql);
    if (code != SQLITE_OK) {
        throw SQLiteError::execute(message(), std::string(sql), code, sqlite3_system_errno(db_.get()));
    }
}

SQLiteStatement SQLiteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // SQLite takes the length as an int. A size of 2147483648 would turn negative in a plain cast,
    // which SQLite reads as "up to the null character", so it is capped.
    const int length = sql.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(sql.size());
    const int code = sqlite3_prepare_v2(db_.get(), sql.data(), length, &statement, nullptr);
    SQLiteStatement owned(statement);
    if (code != SQLITE_OK) throw SQLiteError::prepare(message(), std::string(sql), code);
    if (!statement) {
        // Text without any statement (empty or only a comment): nothing to run is a misuse here.
        throw SQLiteError::prepare(message(), std::string(sql), SQLITE_MISUSE);
    }
    return owned;
}

void SQLiteDatabase::truncateWriteAheadLog() {
    // TRUNCATE also has to wait for readers still using the log; if they outlast the busy timeout,
    // the SQLITE_BUSY is thrown like other failures.
    const int code = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code != SQLITE_OK) throw SQLiteError::checkpoint(message(), code, sqlite3_system_errno(db_.get()));
}

// Rows changed by triggers are not included. An UPDATE that matches nothing gives 0, while a
// SELECT leaves the earlier value standing, so read this before another thread writes through the
// same connection.
std::int64_t SQLiteDatabase::changes() const { return sqlite3_changes64(db_.get()); }

namespace {

void countOne(void* counter) { static_cast<std::atomic<std::uint64_t>*>(counter)->fetch_add(1); }

// No result is set, so the SQL function yields NULL, which the trigger's SELECT discards.
void countWrite(sqlite3_context* context, int, sqlite3_value**) { countOne(sqlite3_user_data(context)); }

} // namespace

void SQLiteDatabase::countWritesTo(std::string_view table) {
    static constexpr const char* kFunction = "veradon_count_write";
    // SQLite keeps the raw address of countedWrites_, which stays valid because the object can be
    // neither copied nor moved.
    const int code =
        sqlite3_create_function_v2(db_.get(), kFunction, 0, SQLITE_UTF8, &countedWrites_, countWrite, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) throw SQLiteError::execute(message(), kFunction, code);
    // The counter shows that something happened, not how many rows remain: three inserted rows and
    // a ROLLBACK move it by 4. A connection has one rollback hook, so setting another would
    // replace this one.
    sqlite3_rollback_hook(db_.get(), countOne, &countedWrites_);
    // A row trigger also keeps SQLite from running a DELETE of every row as a truncation that
    // would pass by it.
    const std::string name(table);
    for (const std::string event : {"insert", "update", "delete"}) {
        // For a table t the first trigger is veradon_count_insert_t. Being temporary, it stays out
        // of the file's schema, where other connections would meet a function they have not
        // registered. IF NOT EXISTS keeps a second call for the same table from failing. The name
        // goes in unquoted, so it must be a plain identifier.
        execute("CREATE TEMP TRIGGER IF NOT EXISTS veradon_count_" + event + "_" + name + " AFTER " + event +
                " ON main." + name + " BEGIN SELECT " + kFunction + "(); END;");
    }
}

// ---- Transaction -----------------------------------------------------------------------------

SQLiteDatabase::Transaction::Transaction(SQLiteDatabase& database) : database_(database) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here and not at the first
    // write, after work has been done. Transactions do not nest: a second BEGIN on the same
    // connection fails.
    database_.execute("BEGIN IMMEDIATE TRANSACTION;");
}

SQLiteDatabase::Transaction::~Transaction() {
    // This may run while an exception unwinds, when a second throw would end the program, hence
    // the form that returns a code.
    if (!finished_) database_.tryExecute("ROLLBACK;");
}

void SQLiteDatabase::Transaction::commit() {
    // Set before the COMMIT because both outcomes are settled here; otherwise the destructor would
    // send a second ROLLBACK after a failure.
    finished_ = true;
    try {
        database_.execute("COMMIT;");
    } catch (...) {
        // A COMMIT refused as busy leaves the transaction open, and without this the connection
        // would keep its lock and the next BEGIN would fail. The error already holds its message,
        // so the rollback cannot overwrite it.
        database_.tryExecute("ROLLBACK;");
        throw;
    }
}

} // namespace veradon
