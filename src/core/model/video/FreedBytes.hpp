#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Adds up the space that removing some names of files frees. Names of one file (one `FileKey`)
// free its size once, and only when every one of its names added here goes.
class FreedBytes {
public:
    // Adds one name; add each name once.
    void add(const VideoAsset& name, bool removed);
    // Saturates instead of overflowing.
    std::int64_t total() const;

private:
    struct File {
        std::int64_t size = 0;
        bool removed = true;
    };
    std::unordered_map<std::string, File> files_;
};

} // namespace veradon
