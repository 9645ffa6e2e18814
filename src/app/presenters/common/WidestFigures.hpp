#pragma once

#include <cstdint>

namespace veradon {

// The largest figures a view keeps room for where its counts grow while it is shown (a scan's
// dashboard, the results built so far), so that a new count is drawn in place and moves nothing
// around it: counts of six digits and sizes up to "999.99 GB". A larger figure is drawn smaller in
// the same room.
namespace widest_figures {
inline constexpr std::int64_t kCount = 999'999;
inline constexpr std::int64_t kBytes = 999'990'000'000;
} // namespace widest_figures

} // namespace veradon
