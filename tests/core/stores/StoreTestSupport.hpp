#pragma once

// Helpers for the store tests: reading a database's schema and rows back as plain texts.

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/support/SQLiteDatabase.hpp"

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

inline int userVersion(SQLiteDatabase& db) { return std::stoi(valueOf(db, "PRAGMA user_version;")); }

} // namespace veradon::test
