#pragma once

#include <string>

namespace veradon {

// A source file and the equivalent target file that receives its tags.
struct TagAction {
    std::string sourceRelativePath;
    std::string targetRelativePath;

    bool operator==(const TagAction&) const = default;
};

} // namespace veradon
