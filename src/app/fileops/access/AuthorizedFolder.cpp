/*
 * Turns an authorized folder into JSON and back, resolves its bookmark to a present location, and
 * hashes it. The bookmark bytes go through the data helpers of the JSON layer, the id through its
 * text form.
 */
#include "app/fileops/access/AuthorizedFolder.hpp"

#include "core/base/HashCombine.hpp"
#include "platform/files/paths/Bookmark.hpp"

namespace veradon {

std::optional<FileURL> AuthorizedFolder::url() const {
    const auto resolution = resolveBookmarkData(bookmarkData);
    if (!resolution) return std::nullopt;
    return FileURL(resolution->path.string(), true);
}

void to_json(Json& out, const AuthorizedFolder& folder) {
    out = Json::object();
    out["id"] = folder.id.text();
    out["bookmarkData"] = json::data(folder.bookmarkData);
    out["displayName"] = folder.displayName;
    out["path"] = folder.path;
}

// Decodes into a local value and assigns it last, so a missing field or a malformed id throws and
// leaves the caller's folder as it was.
void from_json(const Json& in, AuthorizedFolder& folder) {
    AuthorizedFolder decoded;
    const std::string id = json::requireString(in, "id");
    const auto uuid = Uuid::parse(id);
    if (!uuid) throw json::JsonError("\"id\" is not a UUID: " + id);
    decoded.id = *uuid;
    decoded.bookmarkData = json::requireData(in, "bookmarkData");
    decoded.displayName = json::requireString(in, "displayName");
    decoded.path = json::requireString(in, "path");
    folder = std::move(decoded);
}

} // namespace veradon

// Covers the same four fields that equality compares, so equal folders hash alike.
std::size_t std::hash<veradon::AuthorizedFolder>::operator()(const veradon::AuthorizedFolder& folder) const noexcept {
    return veradon::hashValues(folder.id.text(), std::string(folder.bookmarkData.begin(), folder.bookmarkData.end()),
                               folder.displayName, folder.path);
}
