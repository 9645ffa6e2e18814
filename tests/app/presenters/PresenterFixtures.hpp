/*
 * Builds a TrashConfirmation from a handful of counts, so a presenter test states only the numbers
 * it cares about. The spec's defaults describe a plain move of two files; confirmation() turns the
 * counts into numbered paths and assets and copies the totals across. The totals are not derived
 * from the generated assets, so a test that needs them to agree must set them so.
 */
#pragma once

// Prepared moves for the presenter tests, described by their counts.

#include <optional>
#include <string>
#include <vector>

#include "app/session/cleanup/TrashConfirmation.hpp"
#include "core/model/video/BundleSoftware.hpp"
#include "support/ModelFixtures.hpp"

namespace veradon::test {

// The fields are independent: raising files changes neither bytes nor groups.
struct ConfirmationSpec {
    int files = 2;
    int folders = 0;
    int downgradedFolders = 0;
    std::int64_t otherItems = 0;
    std::int64_t bytes = 2'500'000;
    std::int64_t groups = 2;
    std::int64_t tagged = 0;
    std::vector<BundleSoftware> bundleVideos; // one selected video inside a bundle of each software
    std::int64_t protectedSkipped = 0;
    bool needsAlternative = false;
    std::vector<std::string> recycleBins; // usable NAS recycle bins (paths)
    std::int64_t alreadyMoved = 0;
};

inline TrashConfirmation confirmation(const ConfirmationSpec& spec) {
    TrashConfirmation c;
    for (int i = 0; i < spec.files; ++i) {
        // Each plain file is entered twice under the same path, as a requested move and as an
        // asset to review.
        c.prepared.requestedAssets.push_back({FileURL("/videos/copy" + std::to_string(i) + ".mov"), {}});
        c.reviewAssets.push_back(asset("copy" + std::to_string(i), 1000, "/videos/copy" + std::to_string(i) + ".mov"));
    }
    for (int i = 0; i < spec.folders; ++i) c.prepared.folderURLs.push_back(FileURL("/videos/f" + std::to_string(i) + "/", true));
    for (int i = 0; i < spec.downgradedFolders; ++i) {
        c.prepared.downgradedFolderURLs.push_back(FileURL("/videos/kept" + std::to_string(i) + "/", true));
    }
    c.prepared.downgradedOtherItemCount = spec.otherItems;
    c.affectedGroupCount = spec.groups;
    c.cleanupPlan.recoverableBytes = spec.bytes;
    c.cleanupPlan.taggedAssetCount = spec.tagged;
    c.cleanupPlan.bundleAssetCount = static_cast<std::int64_t>(spec.bundleVideos.size());
    c.cleanupPlan.protectedSkippedCount = spec.protectedSkipped;
    // Bundle videos join the review list only. With 2 files and 1 bundle video there are 3 assets
    // to review but 2 requested moves.
    for (std::size_t i = 0; i < spec.bundleVideos.size(); ++i) {
        VideoAsset video = asset("bundled" + std::to_string(i), 1000, "/videos/lib/bundled" + std::to_string(i) + ".mov");
        video.bundleContext = BundleContext{spec.bundleVideos[i], "Library", "/videos/lib" + std::to_string(i), "x.mov"};
        c.reviewAssets.push_back(std::move(video));
    }
    c.destinationOptions.needsAlternative = spec.needsAlternative;
    for (const auto& bin : spec.recycleBins) {
        // Cuts the path at its last "/#recycle": "/nas/#recycle" gives the volume "/nas". A path
        // without that part is used whole as its own volume.
        const std::string volume = bin.substr(0, bin.rfind("/#recycle"));
        c.destinationOptions.nasLocations.push_back({FileURL(volume, true), FileURL(bin, true)});
    }
    c.destinationOptions.canUseNASRecycleBin = !spec.recycleBins.empty();
    // With zero moved the previous report stays unset, which is different from a report that
    // counts zero.
    if (spec.alreadyMoved > 0) {
        CleanupReport previous;
        previous.movedCount = spec.alreadyMoved;
        c.previousReport = previous;
    }
    return c;
}

} // namespace veradon::test
