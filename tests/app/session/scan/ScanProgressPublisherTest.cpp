#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/session/scan/ScanProgressPublisher.hpp"
#include "core/model/progress/ScanProgressShare.hpp"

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

ScanProgress inPhase(ScanPhase phase, std::int64_t analyzed, std::int64_t prefiltered = 0) {
    ScanProgress progress;
    progress.phase = phase;
    progress.discoveredVideos = 4;
    progress.analyzedVideos = analyzed;
    progress.exactPrefilterVideos = prefiltered > 0 ? 4 : 0;
    progress.exactPrefilteredVideos = prefiltered;
    return progress;
}

// A resumed run's reports start over below its checkpoint; the checkpoint stays shown (with the
// report's files in work) until a report has come as far in phase and in overall share.
TEST(ScanProgressPublisher, AFloorHoldsTheCheckpointUntilAReportComesPastIt) {
    ScanProgress checkpoint = inPhase(ScanPhase::findDuplicates, 4);
    checkpoint.currentFile = "Resuming scan";
    ASSERT_DOUBLE_EQ(scan_progress_share::overallFraction(checkpoint), 0.25);
    ScanProgress verifying = checkpoint;
    verifying.phase = ScanPhase::verifyMatches;
    verifying.candidatePairs = 10;
    verifying.verifiedPairs = 5;
    const auto withFile = [](ScanProgress progress, std::string file) {
        progress.currentFile = file;
        progress.activeFiles = std::vector<std::string>{file};
        return progress;
    };
    struct Case {
        const char* name;
        ScanProgress floor;
        ScanProgress report;
        bool held;
    };
    const Case cases[] = {
        {"a new start", checkpoint, withFile(inPhase(ScanPhase::indexLibrary, 0), "Finding videos"), true},
        {"the walk's last file", checkpoint, withFile(inPhase(ScanPhase::indexLibrary, 4), "d.mp4"), true},
        {"the checkpoint's phase and share", checkpoint, withFile(inPhase(ScanPhase::findDuplicates, 4), "a.mp4"),
         false},
        {"past it", checkpoint, inPhase(ScanPhase::findDuplicates, 4, 2), false},
        {"a later phase", checkpoint, withFile(verifying, "a.mp4"), false},
        {"the same phase, a smaller share", verifying, withFile(inPhase(ScanPhase::verifyMatches, 4), "b.mp4"), true},
        {"an earlier phase, a larger share", inPhase(ScanPhase::findDuplicates, 2),
         inPhase(ScanPhase::indexLibrary, 4), true},
    };
    for (const Case& c : cases) {
        ScanProgressPublisher publisher;
        publisher.setFloor(c.floor);
        const auto shown = publisher.publish(c.report, true, std::nullopt, ScanProgress{});
        ASSERT_TRUE(shown.has_value()) << c.name;
        EXPECT_EQ(*shown, publisher.latest()) << c.name;
        if (c.held) {
            ScanProgress expected = c.floor;
            expected.activeFiles = c.report.activeFiles;
            EXPECT_EQ(*shown, expected) << c.name;
        } else {
            EXPECT_EQ(*shown, c.report) << c.name;
        }
    }

    // Without a floor (a new run, or once the resumed run ended) every report shows as it is.
    ScanProgressPublisher publisher;
    publisher.setFloor(checkpoint);
    publisher.setFloor(std::nullopt);
    EXPECT_EQ(publisher.publish(inPhase(ScanPhase::indexLibrary, 0), true, std::nullopt, ScanProgress{}),
              inPhase(ScanPhase::indexLibrary, 0));
}

} // namespace
} // namespace veradon
