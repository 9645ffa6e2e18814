#pragma once

#include <chrono>

namespace veradon {

// Work on threads that outlive their owner (a closed window's model finishing its last job) must not
// outlive the process: at exit the libraries it uses tear down their state, and a thread still in
// them crashes. Such work holds a `BackgroundActivity` while it runs; the program's exit path
// calls `waitForIdle` (the first activity also registers that wait with `atexit`, for programs that
// do not).
//
// Threading: any thread.
class BackgroundActivity {
public:
    BackgroundActivity();
    ~BackgroundActivity();
    BackgroundActivity(const BackgroundActivity&) = delete;
    BackgroundActivity& operator=(const BackgroundActivity&) = delete;

    // Waits until no activity is running, at most `limit`; true when none is.
    static bool waitForIdle(std::chrono::milliseconds limit);
    // How many activities are running now.
    static int running();
};

} // namespace veradon
