#include "core/store/LibraryRootPaths.hpp"

#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {

LibraryRootPaths::LibraryRootPaths(SQLiteDatabase& database, PreparedReads& reads) : database_(database), reads_(reads) {
    database_.countWritesTo("library_roots");
}

// The main database's data version: two reads differ exactly when another connection committed a
// change in between; this connection's own writes leave it as it is. The statement is reset when
// given back, also after a failure, so that it holds no read snapshot.
std::int64_t LibraryRootPaths::dataVersion() {
    const auto query = reads_.use("PRAGMA data_version;");
    if (!query->nextRow()) throw SQLiteError::step(database_.message(), 1 /* SQLITE_ERROR: the pragma gave no row */);
    return query->columnInt64(0);
}

std::optional<std::string> LibraryRootPaths::rootHolding(const std::string& normalizedPath) {
    // The stamp is taken before the roots are read: a change committed in between makes the next
    // lookup read them again rather than keep a list older than its stamp.
    const Stamp now{dataVersion(), database_.countedWrites()};
    if (readAt_ != now) {
        read();
        readAt_ = now;
    }
    const Root* best = nullptr;
    for (const Root& root : roots_) {
        const bool holds = normalizedPath == root.path || normalizedPath.starts_with(root.prefix);
        // Deepest root first; of equal lengths the first in path order.
        if (holds && (!best || root.path.size() > best->path.size())) best = &root;
    }
    if (!best) return std::nullopt;
    return best->id;
}

void LibraryRootPaths::read() {
    readAt_.reset();
    roots_.clear();
    // The roots as the store lists them (ordered by path, rows without bookmark left out), reading
    // only the two columns needed here.
    auto row = database_.prepare(
        "SELECT id, path FROM library_roots WHERE length(bookmark_data) > 0 AND display_name IS NOT NULL ORDER BY path;");
    while (row.nextRow()) {
        auto id = row.columnText(0);
        const auto storedPath = row.columnText(1);
        if (!id || !storedPath) continue;
        std::string path = containerPaths::normalizedPath(*storedPath);
        std::string prefix = path == "/" ? path : path + "/";
        roots_.push_back({std::move(*id), std::move(path), std::move(prefix)});
    }
}

} // namespace veradon
