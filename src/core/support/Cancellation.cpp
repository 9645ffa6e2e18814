/*
 * Keeps one stop token per thread. A Scope swaps its token in and puts the displaced one back on
 * destruction, so nested scopes must end in reverse order on the thread that opened them.
 */
#include "core/support/Cancellation.hpp"

#include <utility>

#include "core/support/Localization.hpp"

namespace veradon {

CancellationError::CancellationError() : std::runtime_error(L10n::tr("The operation was cancelled.")) {}

namespace cancellation {
namespace {
thread_local std::stop_token gCurrent;
}

std::stop_token currentToken() { return gCurrent; }

bool isCancelled() { return gCurrent.stop_requested(); }

void checkCancellation() {
    if (gCurrent.stop_requested()) throw CancellationError();
}

Scope::Scope(std::stop_token token) : previous_(std::exchange(gCurrent, std::move(token))) {}

Scope::~Scope() { gCurrent = std::move(previous_); }

} // namespace cancellation
} // namespace veradon
