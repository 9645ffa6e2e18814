#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace veradon {

// The error of work that stopped because its task was cancelled. Never retried and never reported
// to the user as a failure of a file.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("The operation was cancelled.") {}

    // Throws CancellationError when the current thread's stop token is stopped.
    static void throwIfCancelled();
};

// The calling thread's "current stop token": deep code (scanner, extractors, process runner) asks it
// without having the token passed down every call. A `Scope` installs a token for its lifetime and
// restores the previous one afterwards; threads start with none (never cancelled).
namespace cancellation {

std::stop_token currentToken() noexcept;
bool isCancelled() noexcept;
// Throws CancellationError when the current token has been asked to stop.
void checkCancellation();
// Sleeps for the duration, waking early when the current token is asked to stop; throws
// CancellationError when it was stopped before or during the sleep.
void sleepFor(std::chrono::milliseconds duration);

class Scope {
public:
    explicit Scope(std::stop_token token) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::stop_token previous_;
};

} // namespace cancellation

// A stop source that is asked to stop when its parent token is (a child task's cancellation linked to
// its parent's), and that can also be stopped on its own without touching the parent.
class LinkedStopSource {
public:
    explicit LinkedStopSource(std::stop_token parent);
    LinkedStopSource(const LinkedStopSource&) = delete;
    LinkedStopSource& operator=(const LinkedStopSource&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    void requestStop() { source_.request_stop(); }

private:
    struct Forward {
        std::stop_source* target;
        void operator()() const { target->request_stop(); }
    };
    std::stop_source source_;
    std::optional<std::stop_callback<Forward>> link_;
};

} // namespace veradon
