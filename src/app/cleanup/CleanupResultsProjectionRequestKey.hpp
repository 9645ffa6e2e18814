#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/cleanup/CleanupSort.hpp"

namespace veradon {

// The identity of one projection build: the results revision, the trimmed search text, the sort
// order and the "Selected only" switch. A new key cancels the running build.
struct CleanupResultsProjectionRequestKey {
    std::int64_t revision = 0;
    std::string query; // the search text trimmed of white space and line breaks (`text::trimmed`)
    CleanupSort sort = CleanupSort::folder;
    bool selectedOnly = false;

    bool operator==(const CleanupResultsProjectionRequestKey&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::CleanupResultsProjectionRequestKey> {
    std::size_t operator()(const veradon::CleanupResultsProjectionRequestKey& key) const noexcept;
};
