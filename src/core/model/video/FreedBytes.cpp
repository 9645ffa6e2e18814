/*
 * Groups the added names by file key, then sums the sizes of the files left marked as removed.
 */
#include "core/model/video/FreedBytes.hpp"

#include "core/model/video/FileKey.hpp"

#include "platform/base/Numbers.hpp"

namespace veradon {

void FreedBytes::add(const VideoAsset& name, bool removed) {
    // Names of one file share its size.
    auto [found, inserted] = files_.try_emplace(FileKey::of(name), File{name.metadata.fileSize, removed});
    // One kept name settles it: removed, kept, removed ends as false.
    if (!inserted) found->second.removed = found->second.removed && removed;
}

std::int64_t FreedBytes::total() const {
    std::int64_t total = 0;
    for (const auto& [key, file] : files_) {
        if (file.removed) total = numbers::saturatingAdd(total, file.size);
    }
    return total;
}

} // namespace veradon
