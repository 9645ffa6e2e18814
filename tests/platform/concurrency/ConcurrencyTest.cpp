#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/concurrency/PauseGate.hpp"
#include "platform/concurrency/ThreadPool.hpp"
#include "platform/concurrency/WorkerWindow.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using namespace std::chrono_literals;

TEST(Cancellation, ScopeInstallsAndRestoresTheCurrentToken) {
    EXPECT_FALSE(cancellation::isCancelled());
    std::stop_source outer;
    {
        cancellation::Scope scope(outer.get_token());
        outer.request_stop();
        EXPECT_TRUE(cancellation::isCancelled());
        EXPECT_THROW(cancellation::checkCancellation(), CancellationError);
        {
            cancellation::Scope inner(std::stop_token{});
            EXPECT_FALSE(cancellation::isCancelled());
        }
        EXPECT_TRUE(cancellation::isCancelled());
    }
    EXPECT_FALSE(cancellation::isCancelled());
}

TEST(Cancellation, SleepWakesEarlyWhenStopped) {
    // The sleep is far longer than any run of the suite: only waking on the stop ends it in time.
    auto stop = std::make_shared<std::stop_source>();
    auto asleep = std::make_shared<test::Arrivals>();
    std::packaged_task<void()> sleep([stop, asleep] {
        cancellation::Scope scope(stop->get_token());
        asleep->arrive();
        cancellation::sleepFor(std::chrono::hours(24));
    });
    auto woke = sleep.get_future();
    std::thread sleeper(std::move(sleep));
    EXPECT_TRUE(asleep->waitFor(1));
    stop->request_stop();
    if (woke.wait_for(test::kPatience) != std::future_status::ready) {
        sleeper.detach(); // holds only what it shares; the process ends before its sleep does
        FAIL() << "the sleep did not end when it was stopped";
    }
    sleeper.join();
    EXPECT_THROW(woke.get(), CancellationError);
}

TEST(Cancellation, LinkedSourceFollowsItsParentOnly) {
    std::stop_source parent;
    LinkedStopSource child(parent.get_token());
    child.requestStop();
    EXPECT_TRUE(child.token().stop_requested());
    EXPECT_FALSE(parent.stop_requested());
    LinkedStopSource second(parent.get_token());
    parent.request_stop();
    EXPECT_TRUE(second.token().stop_requested());
}

TEST(MainExecutor, RunsTasksInOrderAndReturnsValues) {
    ThreadExecutor executor;
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) executor.post([&order, i] { order.push_back(i); });
    EXPECT_EQ(executor.call([&] { return static_cast<int>(order.size()); }), 50);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_THROW(executor.call([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(PauseGate, WaitBlocksUntilResumedOrCancelled) {
    PauseGate gate;
    EXPECT_TRUE(gate.wait());
    gate.pause();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        gate.wait();
        passed = true;
    });
    // A window in which a gate that let the waiter through would show; load can make it miss that,
    // never report it falsely.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(passed);
    gate.resume();
    waiter.join();
    EXPECT_TRUE(passed);

    gate.pause();
    std::stop_source stop;
    std::thread cancelled([&] { EXPECT_FALSE(gate.wait(stop.get_token())); });
    std::this_thread::sleep_for(10ms); // most often inside the wait; a stop before it must end it too
    stop.request_stop();
    cancelled.join();
}

namespace {

struct WindowProbe {
    std::atomic<int> active{0};
    std::atomic<int> peak{0};
    std::vector<std::string> calls; // touched on the calling thread only

    int enter() {
        const int now = ++active;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        return now;
    }
};

} // namespace

TEST(WorkerWindow, WidthIsBoundedAndEveryItemIsHandedOver) {
    struct Case {
        size_t items;
        int workers;
        int expectedPeak;
    };
    for (const Case c : {Case{10, 3, 3}, Case{2, 8, 2}, Case{5, 0, 1}, Case{5, -4, 1}}) {
        std::vector<int> items(c.items);
        for (size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
        WindowProbe probe;
        int outcomes = 0;
        WorkerWindow<int, int> window;
        // Each item stays inside until as many as the window should hold have entered, so the
        // expected overlap happens however the threads are scheduled.
        test::Arrivals entered;
        window.operation = [&](const int& item) {
            probe.enter();
            entered.arrive();
            entered.waitFor(c.expectedPeak);
            --probe.active;
            return item * 2;
        };
        window.onOutcome = [&](WindowOutcome<int, int>&& outcome) {
            ASSERT_TRUE(outcome.succeeded());
            EXPECT_EQ(*outcome.value, outcome.item * 2);
            ++outcomes;
        };
        window.run(items, c.workers);
        EXPECT_EQ(outcomes, static_cast<int>(c.items));
        EXPECT_EQ(probe.peak.load(), c.expectedPeak) << c.items << " items, " << c.workers << " workers";
    }
}

// A window's items share its workers: a long list of quick items (a rescan's cache hits) costs as
// many threads as the window is wide, not one thread an item.
TEST(WorkerWindow, ItemsShareAsManyThreadsAsTheWindowIsWide) {
    struct Case {
        size_t items;
        int workers;
        size_t maximumThreads;
    };
    for (const Case c : {Case{200, 3, 3}, Case{2, 4, 2}, Case{50, 1, 1}}) {
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::vector<int> items(c.items, 1);
        int sum = 0;
        WorkerWindow<int, int> window;
        window.operation = [&](const int& item) {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            return item;
        };
        window.onOutcome = [&](WindowOutcome<int, int>&& outcome) { sum += *outcome.value; };
        window.run(items, c.workers);
        EXPECT_EQ(sum, static_cast<int>(c.items));
        EXPECT_GE(threads.size(), 1u);
        EXPECT_LE(threads.size(), c.maximumThreads) << c.items << " items, " << c.workers << " workers";
    }
}

// Windows one after another run on the same threads: a scan's many short windows make no threads
// once the first has made its own (the shared pool may hold more, kept from other tests).
TEST(WorkerWindow, WindowsOneAfterAnotherReuseTheirThreads) {
    constexpr int kWidth = 3;
    std::size_t threadsAfterFirst = 0;
    std::mutex mutex;
    std::set<std::thread::id> ranAnItem;
    for (int round = 0; round < 10; ++round) {
        test::Arrivals entered;
        WorkerWindow<int, int> window;
        window.operation = [&](const int& item) {
            {
                std::lock_guard lock(mutex);
                ranAnItem.insert(std::this_thread::get_id());
            }
            entered.arrive();
            entered.waitFor(kWidth); // every worker of the window runs at once
            return item;
        };
        int outcomes = 0;
        window.onOutcome = [&](WindowOutcome<int, int>&&) { ++outcomes; };
        window.run({1, 2, 3}, kWidth);
        EXPECT_EQ(outcomes, kWidth);
        if (round == 0) threadsAfterFirst = ThreadPool::shared().threadCount();
    }
    EXPECT_EQ(ThreadPool::shared().threadCount(), threadsAfterFirst) << "threads were made for each window";
    EXPECT_LE(ranAnItem.size(), threadsAfterFirst) << "items ran on threads outside the pool";
}

TEST(ThreadPool, TasksStartAtOnceAndSequentialGroupsReuseTheThreads) {
    constexpr int kTasks = 4;
    ThreadPool pool;
    for (int round = 0; round < 5; ++round) {
        // Each task waits until all are inside: a pool that let one wait for another never gets there.
        test::Arrivals entered;
        std::atomic<int> ended{0};
        std::atomic<int> sawEveryone{0};
        {
            ThreadPool::Group group(pool);
            for (int i = 0; i < kTasks; ++i) {
                group.start([&] {
                    entered.arrive();
                    if (entered.waitFor(kTasks)) ++sawEveryone;
                    ++ended;
                });
            }
            group.join();
            EXPECT_EQ(ended.load(), kTasks) << "join returned before its tasks ended";
        }
        EXPECT_EQ(sawEveryone.load(), kTasks) << "round " << round;
        EXPECT_EQ(pool.threadCount(), static_cast<size_t>(kTasks)) << "round " << round;
    }
}

TEST(WorkerWindow, EmptyListCallsNothingAndFailuresAreHandedOver) {
    WorkerWindow<int, int> window;
    int calls = 0;
    window.waitIfPaused = [&] { ++calls; };
    window.operation = [&](const int&) -> int { throw std::runtime_error("unreadable"); };
    window.onOutcome = [&](WindowOutcome<int, int>&& outcome) {
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_THROW(std::rethrow_exception(outcome.error), std::runtime_error);
        ++calls;
    };
    window.run({}, 3);
    EXPECT_EQ(calls, 0);
    window.run({1, 2, 3}, 2);
    EXPECT_EQ(calls, 6); // three gate waits and three failed outcomes
}

TEST(WorkerWindow, CallbacksKeepTheirOrderPerItem) {
    std::vector<std::string> log;
    WorkerWindow<int, int> window;
    window.onStart = [&](const int& i) { log.push_back("start " + std::to_string(i)); };
    window.onFinish = [&](const int& i) { log.push_back("finish " + std::to_string(i)); };
    window.operation = [](const int& i) { return i; };
    window.onOutcome = [&](WindowOutcome<int, int>&& o) { log.push_back("outcome " + std::to_string(o.item)); };
    window.run({1, 2, 3, 4}, 2);
    ASSERT_EQ(log.size(), 12u);
    for (int i = 1; i <= 4; ++i) {
        const auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
        const auto n = std::to_string(i);
        EXPECT_LT(at("start " + n), at("finish " + n));
        EXPECT_EQ(at("finish " + n) + 1, at("outcome " + n));
    }
}

// Many quick items (a rescan's cache hits) pass between the threads several at a time: each is
// started, finished and handed over exactly once, in that order, whatever the width.
TEST(WorkerWindow, ManyQuickItemsAreEachHandedOverOnceInOrder) {
    constexpr int kItems = 3000;
    std::vector<int> items(kItems);
    std::iota(items.begin(), items.end(), 0);
    for (const int width : {1, 2, 3, 8}) {
        std::vector<int> stage(kItems, 0); // per item: 1 started, 2 finished, 3 handed over
        int outOfOrder = 0;
        WindowProbe probe;
        WorkerWindow<int, int> window;
        window.onStart = [&](const int& i) { outOfOrder += stage[i]++ != 0; };
        window.onFinish = [&](const int& i) { outOfOrder += stage[i]++ != 1; };
        window.operation = [&](const int& i) {
            probe.enter();
            --probe.active;
            return i + 1;
        };
        window.onOutcome = [&](WindowOutcome<int, int>&& o) {
            outOfOrder += stage[o.item]++ != 2 || !o.succeeded() || *o.value != o.item + 1;
        };
        window.run(items, width);
        EXPECT_EQ(outOfOrder, 0) << "width " << width;
        EXPECT_EQ(std::count(stage.begin(), stage.end(), 3), kItems) << "width " << width;
        EXPECT_LE(probe.peak.load(), width);
    }
}

// The caller says when it is about to sleep until an item finishes (an item here finishes only
// after that), and an exception thrown there ends the window like any callback's.
TEST(WorkerWindow, TheCallerSaysBeforeItSleepsAndAThrowThereEndsTheWindow) {
    {
        std::atomic<int> waits{0};
        WorkerWindow<int, int> window;
        window.beforeWait = [&] { ++waits; };
        window.operation = [&](const int& i) {
            EXPECT_TRUE(test::pollUntil([&] { return waits.load() >= i; })) << "item " << i;
            return i;
        };
        std::vector<int> handedOver;
        window.onOutcome = [&](WindowOutcome<int, int>&& o) { handedOver.push_back(*o.value); };
        window.run({1, 2, 3}, 1);
        EXPECT_EQ(handedOver, (std::vector<int>{1, 2, 3}));
    }
    std::atomic<int> running{0};
    std::atomic<int> stoppedEarly{0};
    WorkerWindow<int, int> window;
    window.beforeWait = [] { throw std::runtime_error("hand-over failed"); };
    window.operation = [&](const int& i) {
        ++running;
        if (test::pollUntil([] { return cancellation::isCancelled(); })) ++stoppedEarly;
        --running;
        return i;
    };
    window.onOutcome = [](WindowOutcome<int, int>&&) {};
    EXPECT_THROW(window.run({1, 2, 3}, 2), std::runtime_error);
    EXPECT_EQ(running.load(), 0) << "a worker still runs after the window returned";
    EXPECT_EQ(stoppedEarly.load(), 2);
}

TEST(WorkerWindow, CancellationStopsStartingButHandsOverRunningItems) {
    std::stop_source stop;
    cancellation::Scope scope(stop.get_token());
    std::atomic<int> started{0};
    std::vector<int> handedOver;
    WorkerWindow<int, bool> window;
    // Item 0 cancels the window; item 1, already running beside it, must see the cancellation.
    window.operation = [&](const int& i) {
        ++started;
        if (i == 0) {
            EXPECT_TRUE(test::pollUntil([&] { return started.load() >= 2; })); // both slots are busy
            stop.request_stop();
        }
        return test::pollUntil([] { return cancellation::isCancelled(); });
    };
    window.onOutcome = [&](WindowOutcome<int, bool>&& o) {
        ASSERT_TRUE(o.succeeded());
        EXPECT_TRUE(*o.value) << "item " << o.item << " never saw the cancellation";
        handedOver.push_back(o.item);
    };
    window.run({0, 1, 2, 3, 4, 5, 6, 7}, 2);
    EXPECT_EQ(started.load(), 2);
    std::sort(handedOver.begin(), handedOver.end());
    EXPECT_EQ(handedOver, (std::vector<int>{0, 1}));
}

// A callback on the calling thread that throws while workers run: the workers are stopped and
// joined, and the exception reaches the caller (instead of destroying joinable threads).
TEST(WorkerWindow, ThrowingCallbackStopsAndJoinsTheWorkersThenRethrows) {
    struct Case {
        const char* name;
        bool throwInOnStart; // else in onOutcome
    };
    for (const Case c : {Case{"onOutcome", false}, Case{"onStart", true}}) {
        std::atomic<int> running{0};
        std::atomic<int> stoppedEarly{0};
        std::atomic<int> started{0};
        WorkerWindow<int, int> window;
        window.operation = [&](const int& i) {
            ++running;
            ++started;
            if (i != 0) {
                // Runs until asked to stop; only a window that never asks gives up waiting.
                if (test::pollUntil([] { return cancellation::isCancelled(); })) ++stoppedEarly;
            }
            --running;
            return i;
        };
        window.onStart = [&](const int& i) {
            if (c.throwInOnStart && i == 3) throw std::runtime_error("start failed");
        };
        window.onOutcome = [&](WindowOutcome<int, int>&&) {
            if (!c.throwInOnStart) throw std::runtime_error("outcome failed");
        };
        EXPECT_THROW(window.run({0, 1, 2, 3, 4}, 3), std::runtime_error) << c.name;
        EXPECT_EQ(running.load(), 0) << c.name << ": a worker still runs after the window returned";
        EXPECT_EQ(stoppedEarly.load(), 2) << c.name << ": workers were not asked to stop";
        EXPECT_EQ(started.load(), 3) << c.name;
    }
}

TEST(WorkerWindow, PauseHoldsNewStarts) {
    PauseGate gate;
    gate.pause();
    std::atomic<int> started{0};
    test::Arrivals atGate;
    WorkerWindow<int, int> window;
    window.waitIfPaused = [&] {
        atGate.arrive();
        gate.wait();
    };
    window.operation = [&](const int& i) {
        ++started;
        return i;
    };
    window.onOutcome = [](WindowOutcome<int, int>&&) {};
    std::thread runner([&] { window.run({1, 2, 3}, 2); });
    ASSERT_TRUE(atGate.waitFor(1)); // the window is held before its first start
    EXPECT_EQ(started.load(), 0);
    gate.resume();
    runner.join();
    EXPECT_EQ(started.load(), 3);
}

namespace veradon {
namespace {

TEST(BackgroundActivity, TheWaitEndsWhenTheLastActivityEnds) {
    ASSERT_EQ(BackgroundActivity::running(), 0);
    std::promise<void> release;
    std::thread worker([ready = release.get_future().share()] {
        const BackgroundActivity activity;
        ready.wait();
    });
    while (BackgroundActivity::running() == 0) std::this_thread::yield();
    EXPECT_FALSE(BackgroundActivity::waitForIdle(std::chrono::milliseconds(20))); // still running
    release.set_value();
    EXPECT_TRUE(BackgroundActivity::waitForIdle(std::chrono::seconds(30)));
    EXPECT_EQ(BackgroundActivity::running(), 0);
    worker.join();
}

// The quit stops long work through its thread's current token and waits for it: the answer comes
// once the last long work has ended, never while one still runs, and the join leaves no thread and
// none of what the work held. Other work is not stopped, and a waiting worker is not "running".
TEST(BackgroundActivity, AQuitStopsLongWorkAnswersOnceItEndedAndTheJoinLeavesNothingRunning) {
    ASSERT_EQ(BackgroundActivity::running(), 0);
    std::promise<void> releaseTask;
    std::atomic<bool> taskSawStop{true};
    auto held = std::make_shared<int>(7); // held by the long work until its thread ends
    const std::weak_ptr<int> heldByWork = held;
    std::atomic<int> longStarted{0};
    std::stop_source endWorker;
    for (int i = 0; i < 2; ++i) {
        BackgroundActivity::startLong([held, &longStarted] {
            ++longStarted;
            try { // only the quit can end it
                cancellation::sleepFor(std::chrono::hours(1));
            } catch (const CancellationError&) {
            }
        });
    }
    held.reset();
    BackgroundActivity::start([ready = releaseTask.get_future().share(), &taskSawStop] {
        ready.wait();
        taskSawStop = cancellation::isCancelled();
    });
    BackgroundActivity::startWorker([token = endWorker.get_token()] {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, token, [] { return false; });
    });
    ASSERT_TRUE(test::pollUntil([&] { return longStarted == 2; }));
    EXPECT_EQ(BackgroundActivity::running(), 3) << "two long works and the task; the worker waits";
    EXPECT_EQ(BackgroundActivity::runningLongWork(), 2);

    std::atomic<int> answers{0};
    std::atomic<int> longRunningAtAnswer{-1};
    BackgroundActivity::whenLongWorkEnded([&] {
        longRunningAtAnswer = BackgroundActivity::runningLongWork();
        ++answers;
    });
    EXPECT_EQ(answers.load(), 0) << "long work still runs";
    BackgroundActivity::requestQuit();
    ASSERT_TRUE(test::pollUntil([&] { return answers == 1; }));
    EXPECT_EQ(longRunningAtAnswer.load(), 0);

    releaseTask.set_value();
    endWorker.request_stop();
    BackgroundActivity::joinAll();
    EXPECT_EQ(BackgroundActivity::running(), 0);
    EXPECT_FALSE(taskSawStop.load()) << "a task is not stopped by the quit";
    EXPECT_TRUE(heldByWork.expired()) << "what the work held went with its thread";
    int immediate = 0;
    BackgroundActivity::whenLongWorkEnded([&] { ++immediate; });
    EXPECT_EQ(immediate, 1) << "with no long work the answer comes at once";

    // Long work started after the quit is stopped from its start, until the quit is over.
    std::promise<bool> stoppedAtStart;
    BackgroundActivity::startLong([&] { stoppedAtStart.set_value(cancellation::isCancelled()); });
    EXPECT_TRUE(stoppedAtStart.get_future().get());
    BackgroundActivity::resetQuit();
    std::promise<bool> stoppedAfterReset;
    BackgroundActivity::startLong([&] { stoppedAfterReset.set_value(cancellation::isCancelled()); });
    EXPECT_FALSE(stoppedAfterReset.get_future().get());
    BackgroundActivity::joinAll();
}

} // namespace
} // namespace veradon
