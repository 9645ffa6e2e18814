#include "platform/concurrency/Cancellation.hpp"

namespace veradon {
namespace cancellation {
namespace {
thread_local std::stop_token tCurrent;
}

std::stop_token currentToken() { return tCurrent; }

bool isCancelled() { return tCurrent.stop_requested(); }

void checkCancellation() {
    if (tCurrent.stop_requested()) throw CancellationError();
}

Scope::Scope(std::stop_token token) : previous_(std::move(tCurrent)) { tCurrent = std::move(token); }

Scope::~Scope() { tCurrent = std::move(previous_); }

} // namespace cancellation

LinkedStopSource::LinkedStopSource(std::stop_token parent) {
    link_.emplace(std::move(parent), Forward{&source_});
}

} // namespace veradon
