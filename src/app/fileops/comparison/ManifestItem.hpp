#pragma once

#include <optional>
#include <string>

#include "app/fileops/comparison/ItemIdentity.hpp"
#include "platform/base/Date.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One item below a folder manifest's root.
struct ManifestItem {
    FileURL url;
    std::string relativePath; // below the root, components joined by "/", never empty
    ItemIdentity identity;
    std::optional<Date> modifiedAt;
    std::optional<std::string> contentSignature; // regular files, when signatures were asked for

    bool operator==(const ManifestItem&) const = default;
};

} // namespace veradon
