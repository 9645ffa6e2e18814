#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/session/scan/ScanProgressPublisher.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
    SessionClock clock() const {
        return [now = now] { return *now; };
    }
    void advance(std::chrono::milliseconds by) const { *now += by; }
};

ScanProgress analyzed(std::int64_t count) {
    ScanProgress progress;
    progress.analyzedVideos = count;
    return progress;
}

TEST(ScanProgressPublisher, PublishesAtMostEveryFifthOfASecondUnlessForcedAndOnlyChanges) {
    ManualClock clock;
    ScanProgressPublisher publisher(clock.clock());
    ScanProgress shown;
    const auto publish = [&](ScanProgress progress, bool force) {
        auto value = publisher.publish(std::move(progress), force, ScanPhase::findDuplicates, shown);
        if (value) shown = *value;
        return value.has_value();
    };
    EXPECT_TRUE(publish(analyzed(1), false)); // the first publication of a run goes through
    EXPECT_EQ(shown.phase, ScanPhase::findDuplicates); // a missing phase comes from the active one
    clock.advance(100ms);
    EXPECT_FALSE(publish(analyzed(2), false)); // too soon: kept as the newest only
    EXPECT_EQ(publisher.latest().analyzedVideos, 2);
    EXPECT_EQ(shown.analyzedVideos, 1);
    clock.advance(100ms);
    EXPECT_TRUE(publish(analyzed(3), false)); // 0.2 s after the last publication: the newest goes out
    EXPECT_EQ(shown.analyzedVideos, 3);
    clock.advance(50ms);
    EXPECT_TRUE(publish(analyzed(4), true)); // forced
    // A forced publication of the shown value assigns nothing but starts a new interval.
    clock.advance(150ms);
    EXPECT_FALSE(publish(analyzed(4), true));
    clock.advance(100ms);
    EXPECT_FALSE(publish(analyzed(5), false));
    clock.advance(100ms);
    EXPECT_TRUE(publish(analyzed(6), false));
}

TEST(ScanProgressPublisher, AResetIntervalLetsTheNextReportThrough) {
    ManualClock clock;
    ScanProgressPublisher publisher(clock.clock());
    ScanProgress shown;
    ASSERT_TRUE(publisher.publish(analyzed(1), false, std::nullopt, shown));
    publisher.resetInterval();
    EXPECT_TRUE(publisher.publish(analyzed(2), false, std::nullopt, shown).has_value());
}

} // namespace
} // namespace veradon
