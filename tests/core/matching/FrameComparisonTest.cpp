#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/matching/FrameComparison.hpp"
#include "support/MatchingFixtures.hpp"

namespace veradon {
namespace {

// The still picture holds, per pixel, the lower middle of the frames' levels, whatever their count
// and spread (levels clustered in one sixteenth, spread over all, at 0 and 255).
TEST(FrameComparisonStillPicture, IsThePerPixelLowerMedian) {
    std::mt19937 random(7);
    for (const int count : {1, 2, 3, 5, 24, 47, 48}) {
        for (const int spread : {1, 16, 256}) {
            std::vector<FrameHash> frames;
            for (int f = 0; f < count; ++f) {
                FrameHash frame = test::grayFrame(f / 100.0, 0);
                std::uniform_int_distribution<int> level(0, spread - 1);
                const int base = spread == 256 ? 0 : 255 - spread + 1;
                for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(base + level(random));
                frames.push_back(std::move(frame));
            }
            std::vector<const FrameHash*> pointers;
            for (const auto& frame : frames) pointers.push_back(&frame);
            const auto still = frames::stillPicture(pointers);
            for (std::size_t i = 0; i < frames::grayImageSize; ++i) {
                std::vector<std::uint8_t> levels;
                for (const auto& frame : frames) levels.push_back((*frame.grayBytes)[i]);
                std::sort(levels.begin(), levels.end());
                ASSERT_EQ(still[i], levels[(levels.size() - 1) / 2]) << count << " frames, spread " << spread << ", pixel " << i;
            }
        }
    }
}

} // namespace
} // namespace veradon
