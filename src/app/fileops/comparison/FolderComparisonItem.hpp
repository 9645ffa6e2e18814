#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/fileops/comparison/FolderDifferenceStatus.hpp"
#include "platform/base/Date.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One relative path of a folder comparison, with what each side holds there.
struct FolderComparisonItem {
    std::string relativePath; // components joined by "/", no leading "/"; the item's identity
    std::optional<FileURL> incomingURL;
    std::optional<FileURL> existingURL;
    std::optional<std::int64_t> incomingSize; // the item's own size (a link's size for a link)
    std::optional<std::int64_t> existingSize;
    std::optional<Date> incomingModifiedAt;
    std::optional<Date> existingModifiedAt;
    FolderDifferenceStatus status = FolderDifferenceStatus::equal;

    const std::string& id() const { return relativePath; }

    bool operator==(const FolderComparisonItem&) const = default;
};

} // namespace veradon
