#pragma once

#include <string>

namespace veradon {

// How a source item reaches the target: matched by an item already there, or copied in.
enum class CoverageOrigin { existingTarget, stagedCopy };

// Where one source item is found in the target after the merge.
struct Coverage {
    std::string sourceRelativePath;
    std::string targetRelativePath;
    CoverageOrigin origin = CoverageOrigin::stagedCopy;

    bool operator==(const Coverage&) const = default;
};

} // namespace veradon
