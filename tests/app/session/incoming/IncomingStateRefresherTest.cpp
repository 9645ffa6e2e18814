/*
 * Checks how requests to refresh the incoming state turn into reads, applied states and callbacks.
 * A scripted read runs off the test's thread and can be held or made to fail, while the test's
 * thread plays the owner and receives results when it pumps the owner's queue. The applied state
 * carries the number of its read and arrives with the last request it answers, so the two numbers
 * together show which read served which requests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/session/incoming/IncomingStateRefresher.hpp"

namespace veradon {
namespace {

// A read of the agent's state that the test can hold once it has read, and that records its thread.
// The state it returns names the read by its queue count (1 for the first read, ...).
class ScriptedRead {
public:
    IncomingStateRefresher::Read read() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++reads_;
            threads_.push_back(std::this_thread::get_id());
            // A failing read has already been counted and its thread noted. With both flags set
            // this read throws and the hold stays armed for the next one.
            if (failNext_) {
                failNext_ = false;
                throw std::runtime_error("the store is locked");
            }
            if (holdNext_) {
                holdNext_ = false;
                holding_ = true;
                changed_.notify_all();
                // Waiting gives up the lock, so the test can call reads() or release() meanwhile.
                // The 60 seconds outlast the test's own 20-second deadlines, yet let the read end
                // if nobody releases it.
                changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !holding_; });
            }
            IncomingStateSnapshot state;
            // The count is taken after the hold, so it names this read only as long as no other
            // read starts meanwhile.
            state.queueCounts[IncomingProcessingState::waiting] = reads_;
            return state;
        };
    }
    // Call this before the request that starts the read, since the flag is looked at once, when a
    // read begins.
    void holdNext() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    void failNext() {
        std::lock_guard lock(mutex_);
        failNext_ = true;
    }
    bool waitUntilHolding() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reads_ = 0;
    bool holdNext_ = false;
    bool holding_ = false;
    bool failNext_ = false;
    std::vector<std::thread::id> threads_;
};

class IncomingStateRefresherTest : public ::testing::Test {
protected:
    struct Applied {
        std::int32_t read; // which read the state came from
        std::uint64_t answeredRequest;
    };

    // Runs the owner's queue on this thread until the predicate holds (generous deadline).
    template <typename Predicate>
    bool pumpUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The predicate is checked between passes over the queue, on the thread that runs the
        // callbacks, so it can look at applied without a lock.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            owner->runPending();
            std::this_thread::yield();
        }
        return true;
    }

    ScriptedRead store;
    std::shared_ptr<QueueExecutor> owner = std::make_shared<QueueExecutor>();
    std::vector<Applied> applied;
    // Declared last because it uses the members above: they exist before it starts and are
    // destroyed after it.
    IncomingStateRefresher refresher{owner, store.read(), [this](IncomingStateSnapshot& state, std::uint64_t answered) {
                                         applied.push_back({state.queueCounts.at(IncomingProcessingState::waiting), answered});
                                     }};
};

TEST_F(IncomingStateRefresherTest, ABurstWhileAReadRunsCostsOneMoreReadThatAnswersEveryRequest) {
    store.holdNext();
    EXPECT_EQ(refresher.request(), 1u);
    ASSERT_TRUE(store.waitUntilHolding());
    // One slot per request number, so index n is request n; slots 0 and 1 stay unused.
    std::vector<std::uint64_t> answeredAtCallback(21, 0);
    for (std::uint64_t n = 2; n <= 20; ++n) {
        // n is captured by value because the callback runs after the loop has moved on. Reading
        // applied.back() also requires the state to be applied before its callbacks run.
        EXPECT_EQ(refresher.request([&, n] { answeredAtCallback[n] = applied.back().answeredRequest; }), n);
    }
    EXPECT_EQ(refresher.latestRequest(), 20u);
    EXPECT_TRUE(refresher.isPending());
    store.release();
    ASSERT_TRUE(pumpUntil([&] { return applied.size() == 2; }));
    EXPECT_FALSE(refresher.isPending());

    EXPECT_EQ(store.reads(), 2);
    // The held read answers the first request only; the one after it answers all the others.
    EXPECT_EQ(applied[0].read, 1);
    EXPECT_EQ(applied[0].answeredRequest, 1u);
    EXPECT_EQ(applied[1].read, 2);
    EXPECT_EQ(applied[1].answeredRequest, 20u);
    for (std::uint64_t n = 2; n <= 20; ++n) EXPECT_EQ(answeredAtCallback[n], 20u) << n;
    for (const auto& thread : store.threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(IncomingStateRefresherTest, EachRequestIsAnsweredByAReadThatStartedAfterIt) {
    // One at a time: every request gets its own read, applied in order.
    for (std::uint64_t n = 1; n <= 3; ++n) {
        bool answered = false;
        refresher.request([&] { answered = true; });
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
        EXPECT_EQ(applied.back().answeredRequest, n);
    }
    EXPECT_EQ(store.reads(), 3);
    EXPECT_EQ(applied.size(), 3u);
}

TEST_F(IncomingStateRefresherTest, AFailedReadKeepsTheMirrorButStillAnswersItsRequests) {
    store.failNext();
    bool answered = false;
    refresher.request([&] { answered = true; });
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_TRUE(applied.empty());

    // The failed read used up number 1, so this request is number 2 although its state is the
    // first to be applied.
    refresher.request();
    ASSERT_TRUE(pumpUntil([&] { return applied.size() == 1; }));
    EXPECT_EQ(applied[0].answeredRequest, 2u);
}

} // namespace
} // namespace veradon
