/*
 * Runs work on its own threads and keeps count of what is still going on, so that process exit can
 * wait for it. One shared record, guarded by one mutex, holds the counts, the threads, the quit
 * signal and the callbacks due when long work ends. launch() adds a thread that updates this
 * record as it ends, while a BackgroundActivity object counts as running for its lifetime without
 * a thread.
 */
#include "platform/concurrency/BackgroundActivity.hpp"

#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"

namespace veradon {
namespace {

struct Worker {
    std::thread thread;
    bool done = false;
};

struct Activities {
    std::mutex mutex;
    std::condition_variable idle;
    // Counts launched work except Kind::worker, plus the living BackgroundActivity objects.
    int running = 0;
    int longRunning = 0;
    // A list, because each thread holds an iterator to its own element, which has to survive
    // insertions, erasures and the splice in joinAll().
    std::list<Worker> workers;
    std::stop_source quit;
    std::vector<std::function<void()>> afterLongWork;
};

// Never destroyed: activities may end while static objects are being torn down.
Activities& activities() {
    static auto* shared = new Activities;
    return *shared;
}

// Threads that ended are joined when the next one starts, so the list stays short.
void joinEndedLocked(Activities& shared) {
    for (auto worker = shared.workers.begin(); worker != shared.workers.end();) {
        if (!worker->done) {
            ++worker;
            continue;
        }
        worker->thread.join(); // it only returns from here on
        worker = shared.workers.erase(worker);
    }
}

// The static initialiser runs once, so the exit handler is registered a single time however many
// activities start.
void registerExitWait() {
    static const bool registered = [] {
        std::atexit([] {
            BackgroundActivity::waitForIdle(std::chrono::seconds(30));
            auto& shared = activities();
            std::lock_guard lock(shared.mutex);
            joinEndedLocked(shared);
        });
        return true;
    }();
    (void)registered;
}

} // namespace

// The work must not let an exception out: nothing here catches it, and one leaving a thread ends
// the process through std::terminate.
void BackgroundActivity::launch(std::function<void()> work, Kind kind) {
    const bool isLong = kind == Kind::longWork;
    const bool counts = kind != Kind::worker;
    registerExitWait();
    auto& shared = activities();
    std::lock_guard lock(shared.mutex);
    joinEndedLocked(shared);
    if (counts) ++shared.running;
    if (isLong) ++shared.longRunning;
    const auto worker = shared.workers.emplace(shared.workers.end());
    // The thread marks itself done under the mutex held here, so never before it is stored.
    worker->thread = std::thread([worker, work = std::move(work), isLong, counts, token = shared.quit.get_token()]() mutable {
        {
            std::optional<cancellation::Scope> scope;
            if (isLong) scope.emplace(token);
            work();
            work = nullptr; // what the work holds goes before it counts as ended
        }
        auto& ending = activities();
        std::vector<std::function<void()>> after;
        {
            // Released before the callbacks below are called, since they may use this class and
            // the mutex is not recursive.
            std::lock_guard endingLock(ending.mutex);
            worker->done = true;
            if (isLong && --ending.longRunning == 0) after.swap(ending.afterLongWork);
            if (counts && --ending.running == 0) ending.idle.notify_all();
        }
        for (auto& then : after) then();
    });
}

BackgroundActivity::BackgroundActivity() {
    registerExitWait();
    std::lock_guard lock(activities().mutex);
    ++activities().running;
}

BackgroundActivity::~BackgroundActivity() {
    auto& shared = activities();
    std::lock_guard lock(shared.mutex);
    if (--shared.running == 0) shared.idle.notify_all();
}

std::stop_token BackgroundActivity::quitToken() {
    auto& shared = activities();
    std::lock_guard lock(shared.mutex);
    return shared.quit.get_token();
}

// Callbacks registered on the token run inside request_stop(), on this thread and with the mutex
// held, so they must not call into this class.
void BackgroundActivity::requestQuit() {
    auto& shared = activities();
    std::lock_guard lock(shared.mutex);
    shared.quit.request_stop();
}

void BackgroundActivity::resetQuit() {
    auto& shared = activities();
    std::lock_guard lock(shared.mutex);
    // Tokens already handed out stay tied to the old source and remain stopped; only work launched
    // afterwards sees the new one.
    if (shared.quit.stop_requested()) shared.quit = std::stop_source();
}

void BackgroundActivity::whenLongWorkEnded(std::function<void()> then) {
    auto& shared = activities();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.longRunning > 0) {
            shared.afterLongWork.push_back(std::move(then));
            return;
        }
    }
    // With no long work running, the callback runs at once on the caller's thread, after the lock
    // is released.
    then();
}

// Must not be called from launched work, which would then join its own thread. Joining happens
// outside the mutex because ending threads need it, and the loop repeats for threads started
// meanwhile.
void BackgroundActivity::joinAll() {
    auto& shared = activities();
    for (;;) {
        std::list<Worker> taken;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.workers.empty()) return;
            taken.splice(taken.end(), shared.workers);
        }
        // A thread that ends marks its own element, which stays valid in `taken` until it is joined.
        for (auto& worker : taken) worker.thread.join();
    }
}

// Returns false if something still runs when the limit passes. Work of Kind::worker is not
// counted, so it does not hold this up.
bool BackgroundActivity::waitForIdle(std::chrono::milliseconds limit) {
    auto& shared = activities();
    std::unique_lock lock(shared.mutex);
    return shared.idle.wait_for(lock, limit, [&] { return shared.running == 0; });
}

int BackgroundActivity::running() {
    std::lock_guard lock(activities().mutex);
    return activities().running;
}

int BackgroundActivity::runningLongWork() {
    std::lock_guard lock(activities().mutex);
    return activities().longRunning;
}

} // namespace veradon
