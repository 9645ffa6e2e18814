#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/media/PictureRate.hpp"

namespace veradon::media {
namespace {

// A run of `frames` frames at `frameRate`, frame i showing picture `pictureOf(i)`: a frame that
// shows a new picture changes by `change` (give or take a tenth, as movement does), one that repeats
// the picture before by `noise`.
struct FrameRun {
    std::vector<double> times;
    std::vector<double> changes;
};

FrameRun runOf(int frames, double frameRate, const std::function<long(int)>& pictureOf, double change = 10.0, double noise = 0.3) {
    FrameRun run;
    for (int i = 0; i < frames; ++i) {
        run.times.push_back(i / frameRate);
        if (i == 0) continue;
        const bool repeats = pictureOf(i) == pictureOf(i - 1);
        run.changes.push_back(repeats ? noise : change * (1.0 + 0.1 * ((i % 3) - 1)));
    }
    return run;
}

TEST(PictureRateTest, CountsThePicturesARunOfFramesShows) {
    const auto everyFrame = [](int i) { return long{i}; };
    const auto at = [](double pictureRate, double frameRate) {
        return [=](int i) { return static_cast<long>(std::floor(i * pictureRate / frameRate + 1e-9)); };
    };
    struct Case {
        const char* name;
        FrameRun run;
        std::optional<double> rate; // none: the run cannot tell
    };
    FrameRun stillInside = runOf(19, 30, everyFrame);
    for (int i = 5; i < 13; ++i) stillInside.changes[static_cast<std::size_t>(i)] = 0.2;
    FrameRun lateStart = runOf(19, 30, everyFrame);
    lateStart.changes[0] = lateStart.changes[1] = 0.5; // a movement that begins slowly
    const Case cases[] = {
        {"a new picture on every frame", runOf(16, 24, everyFrame), 24.0},
        {"a new picture on every frame at 60", runOf(37, 60, everyFrame), 60.0},
        {"24 pictures a second repeated to 60 frames", runOf(37, 60, at(24, 60)), 24.0},
        {"24 pictures a second repeated to 30 frames", runOf(19, 30, at(24, 30)), 24.0},
        {"25 pictures a second repeated to 50 frames", runOf(31, 50, at(25, 50)), 25.0},
        {"repeats of a starved copy, noisy", runOf(37, 60, at(24, 60), 10.0, 2.0), 24.0},
        {"a picture held for two frames throughout", runOf(16, 24, at(12, 24)), 12.0},
        {"a movement that begins slowly", lateStart, 30.0},
        {"too few frames", runOf(8, 24, everyFrame), std::nullopt},
        {"a picture that hardly changes", runOf(19, 30, everyFrame, 0.3, 0.3), std::nullopt},
        {"a picture that stands still inside the run", stillInside, std::nullopt},
        {"a single change", runOf(19, 30, [](int i) { return long{i >= 9}; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> rate = pictureRate(c.run.times, c.run.changes);
        ASSERT_EQ(rate.has_value(), c.rate.has_value());
        // A cadence of repeats cut off at either end of the run counts its pictures within a frame.
        if (c.rate) {
            EXPECT_NEAR(*rate, *c.rate, 0.05 * *c.rate);
        }
    }
}

TEST(PictureRateTest, TakesOneChangeFewerThanTimes) {
    const std::vector<double> times(10, 0.0);
    const std::vector<double> changes(10, 1.0);
    EXPECT_THROW(pictureRate(times, changes), std::invalid_argument);
}

} // namespace
} // namespace veradon::media
