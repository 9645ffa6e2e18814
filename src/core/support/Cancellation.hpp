#pragma once

#include <stdexcept>
#include <stop_token>

namespace veradon {

// The error every cancellable operation throws when its task is cancelled. Callers never retry it.
class CancellationError : public std::runtime_error {
public:
    CancellationError();
};

// The stop token of the task running on this thread. Deep code (scanner, extractors, process
// runner) reads it instead of taking a token argument; a thread that never set one gets a token
// that can never be stopped.
namespace cancellation {

std::stop_token currentToken();
bool isCancelled();
// Throws CancellationError when the current task is cancelled.
void checkCancellation();

// Installs a token as this thread's current one for the lifetime of the scope and restores the
// previous one afterwards.
class Scope {
public:
    explicit Scope(std::stop_token token);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::stop_token previous_;
};

} // namespace cancellation
} // namespace veradon
