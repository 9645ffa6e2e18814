#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/video/BundleContext.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// One media bundle that holds grouped files; identified by the bundle's root path.
struct BundleSummary {
    BundleContext context;
    std::vector<VideoAsset> assets;    // grouped files inside the bundle, sorted by path
    std::int64_t selectedCount = 0;
    std::int64_t recoverableBytes = 0; // total size of the selected ones

    const std::string& id() const { return context.rootPath; }

    bool operator==(const BundleSummary&) const = default;
};

} // namespace veradon
