#pragma once

#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

// Older spelling of the current-stop-token helpers in platform/concurrency/Cancellation.hpp.
class CurrentStopToken {
public:
    static std::stop_token get() noexcept { return cancellation::currentToken(); }
    static bool stopRequested() noexcept { return cancellation::isCancelled(); }
    using Scope = cancellation::Scope;
};

} // namespace veradon
