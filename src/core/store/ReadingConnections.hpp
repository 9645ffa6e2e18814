#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/store/PreparedReads.hpp"
#include "core/store/SQLiteDatabase.hpp"

namespace veradon {

// Connections of their own to one database file, for reads that many threads make at once: a read
// borrows an idle connection (one is opened when none is idle, up to `kMostConnections`; beyond, the
// read waits for one) and gives it back for the next, so that reads neither wait for each other nor
// for the lock of the store's own connection. In write-ahead-log mode each read sees everything
// committed before it began, by any connection. A connection only reads, and keeps a small page
// cache (the rows read are large and mostly read once). Thread-safe.
class ReadingConnections {
public:
    static constexpr std::size_t kMostConnections = 8;

    explicit ReadingConnections(std::filesystem::path path) : path_(std::move(path)) {}
    ReadingConnections(const ReadingConnections&) = delete;
    ReadingConnections& operator=(const ReadingConnections&) = delete;

    struct Connection {
        explicit Connection(const std::filesystem::path& path);
        SQLiteDatabase database;
        PreparedReads reads{database};
    };

    // A borrowed connection, given back when the lease goes.
    class Lease {
    public:
        ~Lease();
        Lease(Lease&& other) noexcept : owner_(other.owner_), connection_(std::move(other.connection_)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        PreparedReads& reads() const { return connection_->reads; }
        SQLiteDatabase& database() const { return connection_->database; }

    private:
        friend class ReadingConnections;
        Lease(ReadingConnections& owner, std::unique_ptr<Connection> connection)
            : owner_(owner), connection_(std::move(connection)) {}

        ReadingConnections& owner_;
        std::unique_ptr<Connection> connection_;
    };

    // An idle connection, or a new one; SQLiteError (or std::filesystem::filesystem_error) when a
    // new one cannot be opened.
    Lease lease();

    // How many connections are open.
    std::size_t connectionCount() const;

private:
    void giveBack(std::unique_ptr<Connection> connection);

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
};

} // namespace veradon
