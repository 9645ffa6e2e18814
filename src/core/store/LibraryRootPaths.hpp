#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/PreparedReads.hpp"
#include "core/store/SQLiteDatabase.hpp"

namespace veradon {

// The library roots that saved cache rows are attributed to, read from the database once and again
// only when they may have changed: after another connection committed anything, or after this
// connection wrote a root or rolled a transaction back. Rows are saved one after another in runs,
// and reading the roots for each of them cost a fifth of the database's time. Used under the lock
// of the connection's owner.
class LibraryRootPaths {
public:
    // Counts the connection's writes to the roots from now on; the table must exist. `reads` are the
    // statements kept on the same connection.
    LibraryRootPaths(SQLiteDatabase& database, PreparedReads& reads);

    // Identifier of the deepest root holding the normalized path (the root itself or anything under
    // it); of roots with the same path the first in path order; nullopt when none holds it. Roots
    // without bookmark or display name hold nothing. SQLiteError when the roots cannot be read.
    std::optional<std::string> rootHolding(const std::string& normalizedPath);

private:
    struct Root {
        std::string id;
        std::string path;   // normalized
        std::string prefix; // the path with a trailing "/"
    };
    struct Stamp {
        std::int64_t dataVersion = 0;
        std::uint64_t writes = 0;
        bool operator==(const Stamp&) const = default;
    };
    void read();
    std::int64_t dataVersion();

    SQLiteDatabase& database_;
    // The version query runs for every lookup, and compiling it each time cost most of a lookup.
    PreparedReads& reads_;
    std::vector<Root> roots_;
    std::optional<Stamp> readAt_;
};

} // namespace veradon
