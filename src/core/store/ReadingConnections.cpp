/*
 * Lends database connections from a bounded pool: lease() hands over an idle one or opens another,
 * and the Lease's destructor returns it through giveBack(), which wakes one waiter. mutex_ guards
 * idle_ and open_, and open_ counts lent connections as well as idle ones.
 */
#include "core/store/ReadingConnections.hpp"

namespace veradon {

ReadingConnections::Connection::Connection(const std::filesystem::path& path) : database(path) {
    // A few pages, in KiB: the blobs read span many pages each and are rarely read twice.
    database.execute("PRAGMA cache_size = -256;");
    database.execute("PRAGMA query_only = ON;");
}

ReadingConnections::Lease::~Lease() {
    if (connection_) owner_.giveBack(std::move(connection_));
}

ReadingConnections::Lease ReadingConnections::lease() {
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [&] { return !idle_.empty() || open_ < kMostConnections; });
        if (!idle_.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
        // The place is claimed under the lock but the file opened outside it, so a slow open holds
        // up no other lease.
        ++open_;
    }
    try {
        return Lease(*this, std::make_unique<Connection>(path_));
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            --open_;
        }
        returned_.notify_one();
        throw;
    }
}

void ReadingConnections::giveBack(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    returned_.notify_one();
}

std::size_t ReadingConnections::connectionCount() const {
    std::lock_guard lock(mutex_);
    return open_;
}

} // namespace veradon
