#pragma once

#include <string>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// A Trash action of the review window waiting for the user's confirmation: the event's recommended
// copies, one file of an event, or the recommended new files of a folder as the window shows it.
struct IncomingTrashAction {
    enum class Kind { recommended, asset, directoryRecommendedNewFiles };

    Kind kind = Kind::recommended;
    IncomingDuplicateEvent event; // recommended, asset
    VideoAsset asset;             // asset
    IncomingDirectoryGroup group; // directoryRecommendedNewFiles

    static IncomingTrashAction recommended(IncomingDuplicateEvent event);
    static IncomingTrashAction forAsset(VideoAsset asset, IncomingDuplicateEvent event);
    static IncomingTrashAction directoryRecommendedNewFiles(IncomingDirectoryGroup group);

    // "recommended-<event>", "asset-<event>-<asset>", "directory-recommended-<folder path>".
    std::string id() const;
    // The confirmation's title and message.
    std::string title() const;
    std::string message() const;
};

} // namespace veradon
