#pragma once

#include <stdexcept>

namespace veradon {

// The error of work that stopped because its task was cancelled. Never retried and never reported
// to the user as a failure of a file.
class CancellationError : public std::runtime_error {
public:
    CancellationError();

    // Throws CancellationError when the current thread's stop token (CurrentStopToken) is stopped.
    static void throwIfCancelled();
};

} // namespace veradon
