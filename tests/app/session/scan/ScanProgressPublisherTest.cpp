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

// A report waits for the beat as the newest progress; a forced one (the run's start, a pause, a
// stop, its end) goes out at once, and only when it changes what is shown.
TEST(ScanProgressPublisher, ReportsWaitForTheBeatAndForcedOnesGoOutAtOnceWhenTheyChangeSomething) {
    ManualClock clock;
    ScanProgressPublisher publisher(clock.clock());
    ScanProgress shown;
    EXPECT_FALSE(publisher.publish(analyzed(1), false, ScanPhase::findDuplicates, shown).has_value());
    EXPECT_EQ(publisher.latest().analyzedVideos, 1);
    EXPECT_EQ(publisher.latest().phase, ScanPhase::findDuplicates); // a missing phase comes from the active one
    const auto forced = publisher.publish(analyzed(2), true, ScanPhase::findDuplicates, shown);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(forced->analyzedVideos, 2);
    shown = *forced;
    // A forced publication of the shown value assigns nothing but starts a new interval.
    clock.advance(450ms);
    EXPECT_FALSE(publisher.publish(analyzed(2), true, ScanPhase::findDuplicates, shown).has_value());
    clock.advance(350ms);
    EXPECT_FALSE(publisher.due());
    clock.advance(50ms);
    EXPECT_TRUE(publisher.due());
}

// On the beat, a publication is due once most of an interval (four fifths: the beat's timer may
// come a little early) has passed since the last one, and a due one starts the next interval.
TEST(ScanProgressPublisher, APublicationIsDueOnTheBeatOnceMostOfAnIntervalHasPassed) {
    ManualClock clock;
    ScanProgressPublisher publisher(clock.clock());
    EXPECT_TRUE(publisher.due()); // none yet
    clock.advance(399ms);
    EXPECT_FALSE(publisher.due());
    clock.advance(1ms);
    EXPECT_TRUE(publisher.due());
    EXPECT_FALSE(publisher.due()); // that one started a new interval
    clock.advance(500ms);
    EXPECT_TRUE(publisher.due());
}

TEST(ScanProgressPublisher, AResetIntervalMakesTheNextBeatDue) {
    ManualClock clock;
    ScanProgressPublisher publisher(clock.clock());
    ASSERT_TRUE(publisher.publish(analyzed(1), true, std::nullopt, ScanProgress{}).has_value());
    EXPECT_FALSE(publisher.due());
    publisher.resetInterval();
    EXPECT_TRUE(publisher.due());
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
