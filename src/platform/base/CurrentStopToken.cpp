/*
 * Keeps one current stop token per thread; a scope swaps its own in and restores the previous one
 * when it ends.
 */
#include "platform/base/CurrentStopToken.hpp"

#include <utility>

namespace veradon {
namespace {
thread_local std::stop_token tCurrent;
}

std::stop_token CurrentStopToken::get() noexcept { return tCurrent; }

CurrentStopToken::Scope::Scope(std::stop_token token) noexcept : previous_(std::exchange(tCurrent, std::move(token))) {}

CurrentStopToken::Scope::~Scope() { tCurrent = std::move(previous_); }

} // namespace veradon
