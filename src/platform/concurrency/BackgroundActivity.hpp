#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace veradon {

// The one owner of the process's background threads. Work that outlives its window (a closed
// window's model finishing its last job) must not outlive the process: at exit the libraries it
// uses tear down their state, and a thread still in them crashes. So no thread is detached:
// `start` runs work on a thread that this owner keeps, and the program joins every one of them
// (`joinAll`) before `main` returns.
//
// Long work the user waits for (a scan, a merge, an archive import or export, a move to the Trash)
// is started with `startLong`: it runs with the quit token as its thread's current cancellation
// token (`cancellation::currentToken`), so `requestQuit` stops it at its next check (a merge
// rolls back, an import keeps the whole entries it stored), and `whenLongWorkEnded` tells the quit
// when the last of it has ended. Work that does not check the token finishes.
//
// An instance marks work of its own (a job on a thread that is not started here) as running for
// `waitForIdle`. The first instance or start also registers that wait with `atexit`, for programs
// that do not join.
//
// Threading: any thread.
class BackgroundActivity {
public:
    BackgroundActivity();
    ~BackgroundActivity();
    BackgroundActivity(const BackgroundActivity&) = delete;
    BackgroundActivity& operator=(const BackgroundActivity&) = delete;

    // Runs `work` (a callable, which may hold what cannot be copied) on a thread of its own, joined
    // by `joinAll`; what it holds goes when it has run.
    template <typename Work>
    static void start(Work&& work) {
        launch(wrap(std::forward<Work>(work)), Kind::task);
    }
    // Runs long work: as `start`, with the quit token as the thread's current cancellation token.
    template <typename Work>
    static void startLong(Work&& work) {
        launch(wrap(std::forward<Work>(work)), Kind::longWork);
    }
    // Runs a thread that waits for jobs until its owner lets it end: joined by `joinAll` like the
    // others, but running (for `waitForIdle`) only while a job of it holds an instance.
    template <typename Loop>
    static void startWorker(Loop&& loop) {
        launch(wrap(std::forward<Loop>(loop)), Kind::worker);
    }

    // Asked to stop when the application quits.
    static std::stop_token quitToken();
    // The application quits: every long work, running or started from now on, is asked to stop.
    static void requestQuit();
    // The quit is over (its shell is gone): long work started from now on is not stopped, as in
    // a process that goes on to run another shell.
    static void resetQuit();
    // Calls `then` once no long work runs: at once on this thread when none does, else on the
    // thread that ends the last one.
    static void whenLongWorkEnded(std::function<void()> then);
    // Waits for every thread started here, including those started while it waits.
    static void joinAll();
    // Asks the quit and joins every thread when it goes out of scope. A program declares one just
    // after its application object: on every way out the windows and their models are gone by
    // then, and every background thread is stopped (long work) or run to its end and joined while
    // the libraries it uses are all still there. Nothing runs on past `main`.
    struct JoinAtScopeEnd {
        JoinAtScopeEnd() = default;
        JoinAtScopeEnd(const JoinAtScopeEnd&) = delete;
        JoinAtScopeEnd& operator=(const JoinAtScopeEnd&) = delete;
        ~JoinAtScopeEnd() {
            requestQuit();
            joinAll();
        }
    };

    // Waits until no activity is running, at most `limit`; true when none is.
    static bool waitForIdle(std::chrono::milliseconds limit);
    // How many activities are running now (threads started here and instances).
    static int running();
    // How many long works are running now.
    static int runningLongWork();

private:
    enum class Kind { task, longWork, worker };
    static void launch(std::function<void()> work, Kind kind);
    template <typename Work>
    static std::function<void()> wrap(Work&& work) {
        auto held = std::make_shared<std::decay_t<Work>>(std::forward<Work>(work));
        return [held] { (*held)(); };
    }
};

} // namespace veradon
