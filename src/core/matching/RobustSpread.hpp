#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace veradon::frames {

// A median absolute residual times this is the spread of Gaussian noise.
inline constexpr double madToSpread = 1.4826;

// The median of `values`, which it reorders (of an even count, the upper of the middle two); 0 for none.
inline double median(std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace veradon::frames
