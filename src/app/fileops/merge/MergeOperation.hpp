#pragma once

#include <string>

#include "app/fileops/comparison/ItemKind.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// One top-level copy of a merge: a source item (a folder with everything below it) and where it
// lands in the target.
struct MergeOperation {
    std::string sourceRelativePath;
    std::string destinationRelativePath;
    ItemKind kind = ItemKind::regularFile;
    int fileCount = 0; // items of the copied subtree that are not folders

    bool operator==(const MergeOperation&) const = default;
};

void to_json(Json& out, const MergeOperation& operation);
void from_json(const Json& in, MergeOperation& operation); // throws json::JsonError

} // namespace veradon
