/*
 * Keeps one stop token per thread, which scopes swap in and out and the checks read; a token
 * installed on one thread is unseen by others.
 */
#include "platform/concurrency/Cancellation.hpp"

#include <condition_variable>
#include <mutex>

namespace veradon {
namespace cancellation {
namespace {
thread_local std::stop_token tCurrent;
}

std::stop_token currentToken() noexcept { return tCurrent; }

bool isCancelled() noexcept { return tCurrent.stop_requested(); }

void checkCancellation() {
    if (tCurrent.stop_requested()) throw CancellationError();
}

void sleepFor(std::chrono::milliseconds duration) {
    checkCancellation();
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate stays false, so only the timeout or a stop ends the wait; the check below
    // tells them apart.
    never.wait_for(lock, tCurrent, duration, [] { return false; });
    checkCancellation();
}

Scope::Scope(std::stop_token token) noexcept : previous_(std::move(tCurrent)) { tCurrent = std::move(token); }

Scope::~Scope() { tCurrent = std::move(previous_); }

} // namespace cancellation

void CancellationError::throwIfCancelled() { cancellation::checkCancellation(); }

LinkedStopSource::LinkedStopSource(std::stop_token parent) {
    // An already stopped parent runs the callback right here, on `source_`, which is declared
    // before `link_` and so outlives it.
    link_.emplace(std::move(parent), Forward{&source_});
}

} // namespace veradon
