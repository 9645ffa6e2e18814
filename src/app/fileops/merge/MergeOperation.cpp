/*
 * Stores one planned copy as a JSON object and reads it back, refusing a file count that an int
 * cannot hold.
 */
#include "app/fileops/merge/MergeOperation.hpp"

#include <limits>

#include "platform/files/paths/PathText.hpp"

namespace veradon {

void to_json(Json& out, const MergeOperation& operation) {
    out = Json::object();
    pathText::putPath(out, "sourceRelativePath", operation.sourceRelativePath);
    pathText::putPath(out, "destinationRelativePath", operation.destinationRelativePath);
    out["kind"] = operation.kind;
    out["fileCount"] = operation.fileCount;
}

void from_json(const Json& in, MergeOperation& operation) {
    // Filled apart from the caller's object, which is assigned last, so a throw half way leaves
    // that object as it was.
    MergeOperation decoded;
    decoded.sourceRelativePath = pathText::requirePath(in, "sourceRelativePath");
    decoded.destinationRelativePath = pathText::requirePath(in, "destinationRelativePath");
    decoded.kind = json::require(in, "kind").get<ItemKind>();
    const std::int64_t count = json::requireInt(in, "fileCount");
    // Tested while still 64 bits wide: 2147483648 would not survive the cast below.
    if (count < 0 || count > std::numeric_limits<int>::max()) throw json::JsonError("fileCount out of range");
    decoded.fileCount = static_cast<int>(count);
    operation = std::move(decoded);
}

} // namespace veradon
