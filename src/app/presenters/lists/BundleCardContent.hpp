#pragma once

#include <string>
#include <vector>

#include "app/cleanup/BundleSummary.hpp"

namespace veradon {

// One media-bundle card: the badge, the counts, the bundle's path and at most six of its videos.
// The video count always counts the whole summary; the rows come from the list the card is given.
struct BundleCardContent {
    static constexpr std::size_t kListedVideoLimit = 6;

    struct Row {
        std::string assetID;
        std::string displayName;
        std::string relativePath; // inside the bundle, empty without one
        bool operator==(const Row&) const = default;
    };

    std::string bundleID;
    std::string badgeName;
    std::string badgeAccessibilityLabel;
    std::string videosText;   // "%d videos"
    std::string selectedText; // "%d selected", empty when none is selected
    std::string rootPath;
    std::vector<Row> rows;
    std::string keepTitle;
    std::string selectOutsideTitle;
    std::string selectCopiesTitle;

    static BundleCardContent make(const BundleSummary& summary, const std::vector<VideoAsset>& listed);

    bool operator==(const BundleCardContent&) const = default;
};

} // namespace veradon
