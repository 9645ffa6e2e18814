#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/media/SoundCheck.hpp"

namespace veradon {
namespace {

// A track no longer than the stretches together, or of no known length, is listened to whole from
// its start; a longer one in one stretch at the middle of each eighth.
TEST(SoundCheck, StretchesCoverShortTracksWholeAndSpreadOverLongOnes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinite = std::numeric_limits<double>::infinity();
    for (const double length : {0.0, -3.0, nan, infinite, 2.0, 8.0}) {
        const auto stretches = SoundCheck::stretches(length);
        ASSERT_EQ(stretches.size(), 1u) << length;
        EXPECT_EQ(stretches[0].start, 0) << length;
        EXPECT_EQ(stretches[0].length, 8.0) << length;
    }
    const auto spread = SoundCheck::stretches(16);
    ASSERT_EQ(spread.size(), 8u);
    for (std::size_t i = 0; i < spread.size(); ++i) {
        EXPECT_DOUBLE_EQ(spread[i].start, 2.0 * static_cast<double>(i) + 0.5) << i;
        EXPECT_EQ(spread[i].length, 1.0) << i;
    }
}

// The peak is the largest magnitude of whole samples, whichever its sign; NaN is no level, and a
// trailing partial sample is not read.
TEST(SoundCheck, PeakOfFloatSamples) {
    const auto bytes = [](const std::vector<float>& samples, std::size_t extra = 0) {
        std::vector<std::byte> out(samples.size() * sizeof(float) + extra, std::byte{0x7f});
        std::memcpy(out.data(), samples.data(), samples.size() * sizeof(float));
        return out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::byte> samples;
        double peak;
        bool aboveSilence;
    };
    const std::vector<Case> cases{
        {"none", {}, 0, false},
        {"digital silence", bytes({0, -0.0f, 0}), 0, false},
        {"dither", bytes({0.0002f, -0.0006f}), 0.0006f, false},
        {"a negative peak", bytes({0.001f, -0.25f, 0.1f}), 0.25f, true},
        {"NaN passed over", bytes({nan, 0.0005f}), 0.0005f, false},
        {"a partial sample ignored", bytes({0.0001f}, 3), 0.0001f, false},
    };
    for (const Case& c : cases) {
        const double peak = SoundCheck::peakOfFloatSamples(c.samples);
        EXPECT_DOUBLE_EQ(peak, c.peak) << c.name;
        EXPECT_EQ(SoundCheck::isAboveSilence(peak), c.aboveSilence) << c.name;
    }
}

} // namespace
} // namespace veradon
