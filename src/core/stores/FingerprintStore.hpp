#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/SQLiteDatabase.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The durable state of both programs in one SQLite file, "fingerprints.sqlite": the fingerprint
// cache, the library roots, scan runs and the tables the agent shares with the application.
// Opening migrates the file to the current schema (user version 8).
//
// The implementation is spread over several files by concern (FingerprintStore.cpp: opening,
// migration and the shared helpers; FingerprintStoreCache.cpp, FingerprintStoreRoots.cpp,
// FingerprintStoreRuns.cpp: the operations on their tables). They all share the one connection,
// the JSON coders and the lock below.
//
// Threading: every public operation holds `databaseLock()` (recursive) for its whole run, so one
// store may be used from many threads. Private helpers take no lock and rely on their caller.
// Several stores (and programs) on the same file coordinate only through SQLite's own locking.
class FingerprintStore {
public:
    // The database file's name inside its folder.
    static constexpr std::string_view kDatabaseFileName = "fingerprints.sqlite";
    // The user version this program writes.
    static constexpr int kSchemaVersion = 8;

    // Opens (creating folders and file when missing) the database at `databaseURL` and migrates it.
    // Throws std::filesystem::filesystem_error, SQLiteError or json::JsonError; no store exists then.
    explicit FingerprintStore(std::filesystem::path databaseURL);
    ~FingerprintStore();
    FingerprintStore(const FingerprintStore&) = delete;
    FingerprintStore& operator=(const FingerprintStore&) = delete;

    // "fingerprints.sqlite" inside the given folder.
    static std::filesystem::path databasePath(const std::filesystem::path& folder);

    const std::filesystem::path& databaseURL() const { return databaseURL_; }

    // The lock every public operation holds. Code outside the store that must keep one of its reads
    // and a later write together takes it around both.
    std::recursive_mutex& databaseLock() const { return databaseLock_; }

    // The key form of library-root, scan-run, scan-item and folder paths: a leading tilde expanded,
    // trailing "/" dropped while at least two characters remain, links not resolved.
    static std::string normalizedPath(std::string_view path);

private:
    // ---- shared by every FingerprintStore*.cpp -------------------------------------------------
    SQLiteDatabase& database() { return *database_; }

    // The store's JSON coders: JSON columns hold the UTF-8 text as a blob.
    static std::vector<std::uint8_t> encodeJSON(const Json& value);
    static Json decodeJSON(std::span<const std::uint8_t> bytes); // throws json::JsonError

    // monitor_values access (no lock). A missing key or a NULL value gives nullopt; JSON that does
    // not decode throws json::JsonError.
    std::optional<Json> monitorJSON(std::string_view key);
    void setMonitorJSON(std::string_view key, const Json& value);
    template <typename T>
    std::optional<T> monitorValue(std::string_view key);
    template <typename T>
    void setMonitorValue(std::string_view key, const T& value) {
        setMonitorJSON(key, Json(value));
    }

    // ---- opening and migration (FingerprintStore.cpp) -----------------------------------------
    int readUserVersion();
    void migrate();
    void runFirstMigrationStep();
    void runMonitorSchemaStep();
    void runVersion8Step();
    bool columnExists(std::string_view column, std::string_view table);
    void addColumnIfMissing(std::string_view column, std::string_view definition,
                            std::string_view table = "fingerprints");

    std::filesystem::path databaseURL_;
    std::unique_ptr<SQLiteDatabase> database_;
    mutable std::recursive_mutex databaseLock_;
};

template <typename T>
std::optional<T> FingerprintStore::monitorValue(std::string_view key) {
    auto value = monitorJSON(key);
    if (!value) return std::nullopt;
    try {
        return value->template get<T>();
    } catch (const nlohmann::json::exception& error) {
        throw json::JsonError(error.what());
    }
}

} // namespace veradon
