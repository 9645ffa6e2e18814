#pragma once

#include <stop_token>

namespace veradon {

// The stop token of the work the current thread is doing, so that deep code (the scanner, the
// extractors, the process runner) sees a cancellation without a token in every signature. A thread
// that starts work on behalf of a cancellable task installs the task's token with a `Scope`; without
// one the current token never stops.
//
// Threading: the token is per thread; a `Scope` belongs to the thread that made it.
class CurrentStopToken {
public:
    static std::stop_token get() noexcept;
    static bool stopRequested() noexcept { return get().stop_requested(); }

    // Installs `token` as the current thread's token until destroyed, then restores the previous one.
    class Scope {
    public:
        explicit Scope(std::stop_token token) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::stop_token previous_;
    };
};

} // namespace veradon
