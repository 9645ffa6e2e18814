/*
 * Finds the media-library bundle a file lies in by looking at its path alone, and gives that
 * context its display name, JSON form and hash. The path is split into components, which are then
 * tested from the root downwards, so the outermost bundle wins over one nested inside it.
 */
#include "core/model/video/BundleContext.hpp"

#include <vector>

#include "core/base/HashCombine.hpp"

namespace veradon {

std::optional<BundleContext> BundleContext::context(const FileURL& url) {
    std::vector<std::string> components;
    const std::string& path = url.path();
    std::size_t start = 0;
    // The bound includes the end so that a path ending in a slash finishes cleanly with an empty
    // last piece. Empty pieces are dropped: "//a///b/" gives a and b.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start) components.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }

    std::string rootPath;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Rebuilt from the components, so rootPath has single slashes and no trailing one, however
        // the path was written.
        rootPath += "/" + components[i];
        const auto software = bundleSoftware(FileURL(components[i]).pathExtension());
        if (!software) continue;
        std::string relativePath;
        // Joins what follows the bundle without a leading slash:
        // "/data/A.photoslibrary/originals/1.mov" gives root "/data/A.photoslibrary" and relative
        // path "originals/1.mov".
        for (std::size_t j = i + 1; j < components.size(); ++j) {
            if (j > i + 1) relativePath += "/";
            relativePath += components[j];
        }
        return BundleContext{*software, components[i], rootPath, relativePath};
    }
    return std::nullopt;
}

// Looks only at the item's own extension, not at the folders above it as context() does.
bool BundleContext::isSupportedMediaBundle(const FileURL& url) {
    return bundleSoftware(url.pathExtension()).has_value();
}

std::string BundleContext::displayName() const { return std::string(rawValue(software)) + " - " + bundleName; }

void to_json(Json& out, const BundleContext& c) {
    out = Json::object();
    out["software"] = c.software;
    out["bundleName"] = c.bundleName;
    out["rootPath"] = c.rootPath;
    out["relativePath"] = c.relativePath;
}

void from_json(const Json& in, BundleContext& c) {
    // Filled aside and assigned last, so a throw leaves c as it was.
    BundleContext decoded;
    decoded.software = json::require(in, "software").get<BundleSoftware>();
    decoded.bundleName = json::requireString(in, "bundleName");
    decoded.rootPath = json::requireString(in, "rootPath");
    decoded.relativePath = json::requireString(in, "relativePath");
    c = std::move(decoded);
}

} // namespace veradon

// Covers every field the equality operator compares, so equal contexts hash alike.
std::size_t std::hash<veradon::BundleContext>::operator()(const veradon::BundleContext& c) const noexcept {
    return veradon::hashValues(c.software, c.bundleName, c.rootPath, c.relativePath);
}
