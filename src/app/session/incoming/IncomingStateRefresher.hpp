#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/session/scan/CoalescingWorker.hpp"
#include "app/session/incoming/IncomingStateSnapshot.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// Keeps a mirror of the monitor agent's state without reading the store on the owner's thread: a
// request asks for one read that starts after it, run on a worker; requests made while a read waits
// to start share that read, so a burst costs at most the read already running and one more. Each
// result goes to `apply` on the owner's executor, in the order the reads ran, with the number of the
// last request it answers; a request's `applied` callback runs right after the result that answers it.
//
// Threading: `request` on the owner's thread, which the executor runs tasks on; `read` on the
// worker. The owner stops its executor's delivery before it destroys the refresher (posts made
// later are dropped), so a read that ends after that touches nothing.
class IncomingStateRefresher {
public:
    using Read = std::function<IncomingStateSnapshot()>; // may throw: the mirror is then left as it is
    // Takes what it keeps out of `state`; what it leaves there is freed off the owner's thread.
    using Apply = std::function<void(IncomingStateSnapshot& state, std::uint64_t answeredRequest)>;

    IncomingStateRefresher(std::shared_ptr<MainExecutor> owner, Read read, Apply apply);
    IncomingStateRefresher(const IncomingStateRefresher&) = delete;
    IncomingStateRefresher& operator=(const IncomingStateRefresher&) = delete;

    // Returns the request's number (1, 2, ...).
    std::uint64_t request(std::function<void()> applied = {});
    // The number of the latest request (0 before the first).
    std::uint64_t latestRequest() const { return requests_->load(); }
    // Whether a request has not been answered yet.
    bool isPending() const { return answered_ < latestRequest(); }

private:
    void deliver(std::optional<IncomingStateSnapshot> state, std::uint64_t answered);

    std::shared_ptr<MainExecutor> owner_;
    Read read_;
    Apply apply_;
    std::shared_ptr<std::atomic<std::uint64_t>> requests_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::deque<std::pair<std::uint64_t, std::function<void()>>> waiting_; // owner's thread, by number
    std::uint64_t answered_ = 0;                                            // owner's thread
    CoalescingWorker worker_;
};

} // namespace veradon
