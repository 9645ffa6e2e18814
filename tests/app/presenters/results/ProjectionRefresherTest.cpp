/*
 * Tests how a refresher turns requests into background builds and hands the newest result back on
 * the main queue. GatedBuilds holds a build until the test opens its query, so the test decides
 * whether a newer request, a cancel or the destructor comes before the build's end. The delivery
 * of a finished build waits in the QueueExecutor until the test calls runPending, which leaves
 * room to supersede it there too. BackgroundActivity::waitForIdle marks the point where the build
 * threads are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/presenters/results/ProjectionRefresher.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

// A build that waits at a gate until the test opens it (or it is stopped), then returns a projection
// whose software list names its query.
class GatedBuilds {
public:
    void open(const std::string& query) {
        std::lock_guard lock(mutex_);
        opened_.insert(query);
        wake_.notify_all();
    }
    // Atomic because the test thread reads both counters without taking mutex_.
    std::atomic<int> stopped{0};
    std::atomic<int> finished{0};

    // The returned function captures this, so the GatedBuilds object has to outlive the builds
    // made with it; the tests declare it before the refresher.
    ProjectionRefresher::Builder builder() {
        return [this](const CleanupResultsProjectionInput& input, std::stop_token stop) -> std::optional<CleanupResultsProjection> {
            // Made before the lock is taken: a stop already requested runs the callback at once.
            std::stop_callback wakeOnStop(stop, [this] {
                // Taking the mutex closes the gap between the waiter's check of its condition and
                // its going to sleep. Without it a stop could notify in that gap, and the build
                // would wait on.
                std::lock_guard inner(mutex_);
                wake_.notify_all();
            });
            // Declared after the stop callback so that it is released first on return. The
            // callback's destructor waits for a callback running on another thread, and that one
            // needs this mutex.
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return opened_.contains(input.query) || stop.stop_requested(); });
            // An opened query wins over a stop: such a build still finishes and returns its
            // projection, and counts as finished, not stopped.
            if (stop.stop_requested() && !opened_.contains(input.query)) {
                ++stopped;
                return std::nullopt;
            }
            ++finished;
            CleanupResultsProjection projection;
            projection.bundleSoftwareList = input.query;
            projection.isReady = true;
            return projection;
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> opened_;
};

CleanupResultsProjectionInput input(const std::string& query) {
    CleanupResultsProjectionInput in;
    in.query = query;
    return in;
}

// Keys made here differ in their query alone, so two requests compare equal exactly when their
// queries do.
CleanupResultsProjectionRequestKey key(const std::string& query) { return {1, query, CleanupSort::folder, false}; }

// Runs the main queue until the condition holds (the builds run on their own threads).
template <typename Predicate>
bool drainUntil(QueueExecutor& main, Predicate done) {
    return test::pollUntil([&] {
        main.runPending();
        return done();
    });
}

TEST(ProjectionRefresherTest, OnlyTheNewestRequestIsDeliveredAndTheSupersededBuildIsStopped) {
    auto main = std::make_shared<QueueExecutor>();
    GatedBuilds builds;
    std::vector<std::string> delivered;
    {
        ProjectionRefresher refresher(main, builds.builder());
        const auto record = [&](ProjectionRefresher::Projection p) { delivered.push_back(p->bundleSoftwareList); };
        refresher.request(key("a"), input("a"), record);
        refresher.request(key("ab"), input("ab"), record);
        EXPECT_EQ(refresher.requestedKey(), key("ab"));
        EXPECT_TRUE(refresher.isRunning());
        // The gate for "a" is never opened, so a stop request is the one way its build can end.
        ASSERT_TRUE(drainUntil(*main, [&] { return builds.stopped.load() == 1; })); // "a" stopped at once
        builds.open("ab");
        ASSERT_TRUE(drainUntil(*main, [&] { return !delivered.empty(); }));
        EXPECT_FALSE(refresher.isRunning());
        EXPECT_EQ(refresher.startedBuilds(), 2);
    }
    // With the refresher gone, whatever is still queued gets its chance to run before the final
    // count, so a late delivery of "a" would show up here.
    ASSERT_TRUE(BackgroundActivity::waitForIdle(test::kPatience));
    main->runPending();
    EXPECT_EQ(delivered, std::vector<std::string>{"ab"});
}

// A build that already finished when a newer request came is dropped on delivery.
TEST(ProjectionRefresherTest, AFinishedBuildOfAnOlderRequestIsNeverStored) {
    auto main = std::make_shared<QueueExecutor>();
    GatedBuilds builds;
    std::vector<std::string> delivered;
    ProjectionRefresher refresher(main, builds.builder());
    const auto record = [&](ProjectionRefresher::Projection p) { delivered.push_back(p->bundleSoftwareList); };
    builds.open("old");
    refresher.request(key("old"), input("old"), record);
    while (builds.finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(BackgroundActivity::waitForIdle(test::kPatience)); // its delivery is queued, not yet run
    // Has to come before runPending: the queued delivery of "old" must find that a newer key has
    // been requested.
    refresher.request(key("new"), input("new"), record);
    main->runPending();
    // The gate for "new" is still shut, so anything delivered by now could only be "old".
    EXPECT_TRUE(delivered.empty());
    builds.open("new");
    ASSERT_TRUE(drainUntil(*main, [&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<std::string>{"new"});
}

TEST(ProjectionRefresherTest, CancelAndDestructionDropTheRunningBuild) {
    auto main = std::make_shared<QueueExecutor>();
    GatedBuilds builds;
    int delivered = 0;
    {
        ProjectionRefresher refresher(main, builds.builder());
        refresher.request(key("x"), input("x"), [&](auto) { ++delivered; });
        refresher.cancel();
        EXPECT_FALSE(refresher.isRunning());
        refresher.request(key("y"), input("y"), [&](auto) { ++delivered; });
    }
    // Neither "x" nor "y" is ever opened. The wait succeeds only if cancel stopped the first build
    // and the destructor the second, which is why stopped must be 2.
    ASSERT_TRUE(BackgroundActivity::waitForIdle(test::kPatience));
    main->runPending();
    EXPECT_EQ(builds.stopped.load(), 2);
    EXPECT_EQ(delivered, 0);
}

} // namespace
} // namespace veradon
