/*
 * Checks the channel that carries scan events from a producer thread to the main thread, and the
 * Qt executor that can run its deliveries. The channel tests use a queue executor that delivers
 * only when the test calls runPending, so they decide exactly when the main thread drains. They
 * cover order and batch size, the wait of a producer at a full channel, and what closing drops.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/scan/ScanEventChannel.hpp"
#include "app/session/QtTestApplication.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

// The number travels in the analyzed count, so a test can tell events apart and check their order.
ScanEvent progressEvent(int n) {
    ScanProgress progress;
    progress.analyzedVideos = n;
    return ScanEvent{ScanEvent::Progress{progress}};
}

// Valid only for events made by progressEvent, since the progress pointer is used without a check.
int numberOf(const ScanEvent& event) { return static_cast<int>(event.progress()->analyzedVideos); }

TEST(ScanEventChannel, DeliversInOrderInBoundedBatchesThenTheCompletion) {
    auto main = std::make_shared<QueueExecutor>();
    std::vector<int> seen;
    std::vector<std::size_t> batchSizes;
    bool completed = false;
    auto channel = ScanEventChannel::make(
        main,
        [&](std::vector<ScanEvent>& batch) {
            batchSizes.push_back(batch.size());
            for (const auto& event : batch) seen.push_back(numberOf(event));
        },
        /*capacity*/ 100, /*batchSize*/ 8);
    // All 20 pushes come from the thread that also drains, so the capacity of 100 must stay above
    // that number; a push to a full channel would wait for a drain that cannot come.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(channel->push(progressEvent(i)));
    channel->finish([&] {
        EXPECT_EQ(seen.size(), 20U); // every event before the completion
        completed = true;
    });
    main->runPending();
    ASSERT_TRUE(completed);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    // Nothing was delivered while pushing, so the 20 events leave as 8, 8 and the remaining 4, and
    // the peak depth is the full 20.
    EXPECT_EQ(batchSizes, (std::vector<std::size_t>{8, 8, 4}));
    EXPECT_EQ(channel->peakDepth(), 20U);
}

TEST(ScanEventChannel, AFullChannelHoldsTheProducerUntilTheMainThreadDrains) {
    auto main = std::make_shared<QueueExecutor>();
    std::atomic<int> applied{0};
    auto channel = ScanEventChannel::make(
        main, [&](std::vector<ScanEvent>& batch) { applied += static_cast<int>(batch.size()); }, 4, 2);
    // Counted after push returns, so a push that is still waiting is not included.
    std::atomic<int> pushed{0};
    std::jthread producer([&] {
        for (int i = 0; i < 10; ++i) {
            if (channel->push(progressEvent(i))) ++pushed;
        }
    });
    // The producer stops at the capacity while nothing drains (after a window in which a fifth
    // push would show; load can hide one, never invent it).
    ASSERT_TRUE(test::pollUntil([&] { return pushed.load() >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pushed.load(), 4);
    // Each poll drains what is queued, which frees room for the producer to push the next events,
    // until all 10 have arrived.
    EXPECT_TRUE(test::pollUntil([&] {
        main->runPending();
        return applied >= 10;
    }));
    producer.join();
    EXPECT_EQ(pushed.load(), 10);
    // The waiting producer's event does not count towards the depth, so the peak stays within the
    // capacity even though 10 events passed through.
    EXPECT_LE(channel->peakDepth(), 4U);
}

TEST(ScanEventChannel, CloseDropsPendingEventsAndReleasesAWaitingProducer) {
    auto main = std::make_shared<QueueExecutor>();
    int applied = 0;
    bool completed = false;
    // A capacity of 2 is filled by the two pushes below, so the third finds no room.
    auto channel = ScanEventChannel::make(main, [&](std::vector<ScanEvent>& batch) { applied += batch.size(); }, 2, 2);
    ASSERT_TRUE(channel->push(progressEvent(0)));
    ASSERT_TRUE(channel->push(progressEvent(1)));
    // Starts as true so that the false expected later can only come from the push.
    std::atomic<bool> thirdResult{true};
    std::jthread producer([&] { thirdResult = channel->push(progressEvent(2)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // most often waiting by now; a push after the close fails too
    // Closing has to come before the join: nothing drains this channel, so a waiting producer
    // would otherwise never return.
    channel->close();
    producer.join();
    EXPECT_FALSE(thirdResult.load());
    channel->finish([&] { completed = true; });
    main->runPending();
    // The first two pushes were accepted, yet their events are dropped because the close came
    // before delivery. A completion given after the close is dropped as well.
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(completed);
}

TEST(QtMainExecutor, RunsPostedTasksOnTheContextThreadAndDropsThemAfterDetach) {
    test::qtApplication();
    auto context = std::make_unique<QObject>();
    auto executor = QtMainExecutor::make(context.get());
    std::atomic<bool> ranOnMain{false};
    std::jthread poster([&] {
        // The task compares its own thread with the application's, because it is posted from a
        // different one.
        executor->post([&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    });
    poster.join();
    ASSERT_TRUE(test::waitUntil([&] { return ranOnMain.load(); }));

    // Queued for a context that is then destroyed: never runs; posts after detach are dropped.
    bool ran = false;
    executor->post([&] { ran = true; });
    // Detaching comes before the context is destroyed, since the executor was given only a plain
    // pointer to it.
    executor->detach();
    context.reset();
    executor->post([&] { ran = true; });
    // Gives the event loop time to run a task that had wrongly survived.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace veradon
