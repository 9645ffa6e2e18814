#pragma once

// Helpers for the store tests: reading a database's schema and rows back as plain texts.

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <fcntl.h>

#include <cmath>
#include <stdexcept>

#include "core/model/video/VideoAsset.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/files/handles/FileStatus.hpp"

namespace veradon::test {

// Every row of a query, each as its column values joined by "|" (NULL as "NULL", blobs as text).
inline std::vector<std::string> rowsOf(SQLiteDatabase& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    std::vector<std::string> rows;
    while (statement.nextRow()) {
        std::string row;
        for (int column = 0; column < statement.columnCount(); ++column) {
            if (column > 0) row += "|";
            row += statement.columnText(column).value_or("NULL");
        }
        rows.push_back(row);
    }
    return rows;
}

// The single value of a query as text ("<no row>" when there is none).
inline std::string valueOf(SQLiteDatabase& db, const std::string& sql) {
    const auto rows = rowsOf(db, sql);
    return rows.empty() ? "<no row>" : rows.front();
}

// A database's schema in comparable form: per table its columns ("name type notnull default pk")
// and UNIQUE constraints; per named index its table, key columns and partial condition.
struct SchemaShape {
    std::map<std::string, std::vector<std::string>> tables;
    std::map<std::string, std::string> indexes;

    // The same shape with every table's columns sorted: files migrated from an older version get
    // their columns in another order than new files.
    SchemaShape withSortedColumns() const {
        SchemaShape sorted = *this;
        for (auto& [name, columns] : sorted.tables) std::sort(columns.begin(), columns.end());
        return sorted;
    }
    bool operator==(const SchemaShape&) const = default;

    friend void PrintTo(const SchemaShape& shape, std::ostream* out) {
        for (const auto& [name, columns] : shape.tables) {
            *out << "\n  table " << name << ":";
            for (const auto& column : columns) *out << " [" << column << "]";
        }
        for (const auto& [name, index] : shape.indexes) *out << "\n  index " << name << ": " << index;
    }
};

inline std::string collapsedWhitespace(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

inline SchemaShape schemaOf(SQLiteDatabase& db) {
    SchemaShape shape;
    for (const auto& table : rowsOf(db, "SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name;")) {
        auto& columns = shape.tables[table];
        for (const auto& row : rowsOf(db, "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                                          "COALESCE(dflt_value, '-') || ' ' || pk FROM pragma_table_info('" + table + "');")) {
            columns.push_back(row);
        }
        for (const auto& unique : rowsOf(db, "SELECT name FROM pragma_index_list('" + table + "') WHERE origin = 'u';")) {
            std::string keys;
            for (const auto& key : rowsOf(db, "SELECT name FROM pragma_index_info('" + unique + "') ORDER BY seqno;")) {
                keys += (keys.empty() ? "" : ",") + key;
            }
            columns.push_back("UNIQUE(" + keys + ")");
        }
    }
    const auto indexRows = rowsOf(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;");
    for (const auto& name : indexRows) {
        const std::string table = valueOf(db, "SELECT tbl_name FROM sqlite_master WHERE name = '" + name + "';");
        std::string keys;
        for (const auto& key : rowsOf(db, "SELECT COALESCE(name, '<expr>') FROM pragma_index_xinfo('" + name +
                                              "') WHERE key = 1 ORDER BY seqno;")) {
            keys += (keys.empty() ? "" : ",") + key;
        }
        const std::string sql = collapsedWhitespace(valueOf(db, "SELECT sql FROM sqlite_master WHERE name = '" + name + "';"));
        const auto where = sql.find(" WHERE ");
        shape.indexes[name] = table + "(" + keys + ")" + (where == std::string::npos ? "" : sql.substr(where));
    }
    return shape;
}

// Sets a file's modification time to whole nanoseconds since 1970.
inline void setModifiedAt(const std::filesystem::path& path, std::int64_t seconds, std::int64_t nanoseconds) {
    seconds += nanoseconds / 1'000'000'000;
    nanoseconds %= 1'000'000'000;
    if (nanoseconds < 0) {
        nanoseconds += 1'000'000'000;
        seconds -= 1;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

// A frame that counts as informative.
inline FrameHash testFrame(double position, std::uint64_t hash) {
    return FrameHash{position, position * 10, hash, 120.5f, 300.25f, std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 7)};
}

// An asset for an existing file, its metadata's size taken from the file.
inline VideoAsset assetFor(const std::filesystem::path& path, std::string id = "asset-id") {
    VideoAsset a;
    a.id = std::move(id);
    a.url = FileURL(path.string());
    a.metadata.duration = 12.5;
    a.metadata.width = 1920;
    a.metadata.height = 1080;
    a.metadata.codec = "h264";
    a.metadata.frameRate = 29.97;
    a.metadata.bitrate = 2.5e6;
    a.metadata.soundTracks = 0;
    a.metadata.subtitleTracks = 0;
    a.metadata.fileSize = FileStatus::read(path).size;
    a.metadata.contentModificationDate = FileStatus::read(path).modificationDate();
    a.metadata.creationDate = Date::fromSecondsSince1970(1600000000.5);
    a.fastFingerprint = VisualFingerprint::empty(12.5);
    return a;
}

// The same asset with an exact hash and fast and verification fingerprints.
inline VideoAsset fingerprinted(VideoAsset a) {
    a.exactHash = std::string(64, 'a');
    a.fastFingerprint.requestedSamples = 24;
    a.fastFingerprint.frames = {testFrame(0.1, 11), testFrame(0.5, 12)};
    VisualFingerprint verification = VisualFingerprint::empty(12.5);
    verification.requestedSamples = 48;
    verification.frames = {testFrame(0.2, 21)};
    a.verificationFingerprint = verification;
    return a;
}

inline int userVersion(SQLiteDatabase& db) { return std::stoi(valueOf(db, "PRAGMA user_version;")); }

} // namespace veradon::test
