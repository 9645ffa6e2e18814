#include "platform/media/PictureRate.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <vector>

namespace veradon::media {
namespace {

// Fewer changes than this between frames tell no rate.
constexpr std::size_t kLeastChanges = 8;
// A picture whose frames that change most change by less than this (mean absolute levels) moves
// too little for coding noise to be told from movement.
constexpr double kLeastMovement = 0.5;
// A frame that changes by less than this share of what the frames that change most do repeats
// the one before.
constexpr double kRepeatShare = 0.25;

} // namespace

std::optional<double> pictureRate(std::span<const double> times, std::span<const double> changes) {
    if (times.size() != changes.size() + 1) throw std::invalid_argument("pictureRate takes one change fewer than times");
    if (changes.size() < kLeastChanges) return std::nullopt;
    // What the frames that change most change by: the mean of the largest quarter.
    std::vector<double> sorted(changes.begin(), changes.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const std::size_t quarter = std::max<std::size_t>(1, sorted.size() / 4);
    double most = 0;
    for (std::size_t i = 0; i < quarter; ++i) most += sorted[i];
    most /= static_cast<double>(quarter);
    if (!(most >= kLeastMovement)) return std::nullopt;

    // The frames that bring a new picture (index into `times`).
    std::vector<std::size_t> news;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i] >= kRepeatShare * most) news.push_back(i + 1);
    }
    if (news.size() < 2) return std::nullopt;
    // A cadence of repeats holds each picture about as long as the next; a picture held for more
    // than twice as many frames as the pictures are on the whole stood still.
    const double framesPerPicture = static_cast<double>(changes.size()) / static_cast<double>(news.size());
    const auto longestHold = static_cast<double>(std::max({news.front(), changes.size() + 1 - news.back(), [&] {
        std::size_t longest = 0;
        for (std::size_t i = 1; i < news.size(); ++i) longest = std::max(longest, news[i] - news[i - 1]);
        return longest;
    }()}));
    if (longestHold > 2 * std::ceil(framesPerPicture)) return std::nullopt;
    const double span = times[news.back()] - times[news.front()];
    if (!(span > 0)) return std::nullopt;
    return static_cast<double>(news.size() - 1) / span;
}

} // namespace veradon::media
