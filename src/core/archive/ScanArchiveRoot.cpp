/*
 * Maps a scan root to and from a flat JSON object and hashes it. Writer and reader use the same
 * four keys, so a renamed key must change in both.
 */
#include "core/archive/ScanArchiveRoot.hpp"

#include "core/base/HashCombine.hpp"

namespace veradon {

Json toJson(const ScanArchiveRoot& root) {
    Json out = Json::object();
    out["id"] = root.id;
    out["originalPath"] = root.originalPath;
    out["displayName"] = root.displayName;
    out["fileCount"] = root.fileCount;
    return out;
}

ScanArchiveRoot scanArchiveRootFromJson(const Json& in) {
    ScanArchiveRoot root;
    root.id = json::requireString(in, "id");
    root.originalPath = json::requireString(in, "originalPath");
    root.displayName = json::requireString(in, "displayName");
    // Taken as stored, not counted again from the entries.
    root.fileCount = json::requireInt(in, "fileCount");
    return root;
}

} // namespace veradon

std::size_t std::hash<veradon::ScanArchiveRoot>::operator()(const veradon::ScanArchiveRoot& r) const noexcept {
    return veradon::hashValues(r.id, r.originalPath, r.displayName, r.fileCount);
}
