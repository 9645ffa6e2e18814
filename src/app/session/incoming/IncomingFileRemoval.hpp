#pragma once

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Whether a file recorded for an incoming event was removed from its place by the user (deleted, or
// moved elsewhere by a file manager): nothing is at its path, while the volume it was recorded on is
// there (the nearest folder above the path that exists lies on that volume). A path whose volume is
// not mounted, an item that cannot be examined, or a file recorded without its volume does not count
// as removed.
//
// Threading: any thread; it reads the file system, so the model calls it on workers.
class IncomingFileRemoval {
public:
    static bool isRemoved(const VideoAsset& asset);
};

} // namespace veradon
