#pragma once

#include <optional>
#include <string>

#include "core/model/video/BundleSoftware.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Where a file sits inside a media-library bundle.
struct BundleContext {
    BundleSoftware software = BundleSoftware::finalCutPro;
    std::string bundleName;   // the bundle folder's name, with its extension
    std::string rootPath;     // absolute path of the bundle folder
    std::string relativePath; // the file's path inside the bundle ("" for the bundle itself)

    // The context of the outermost bundle on the file's path, or nullopt.
    static std::optional<BundleContext> context(const FileURL& url);
    // Whether the item's extension, in any case, is that of a known media-library bundle.
    static bool isSupportedMediaBundle(const FileURL& url);

    // The root path: every file of one bundle shares it.
    const std::string& id() const { return rootPath; }
    // "Photos - Photos Library.photoslibrary".
    std::string displayName() const;

    bool operator==(const BundleContext&) const = default;
};

void to_json(Json& out, const BundleContext& context);
void from_json(const Json& in, BundleContext& context); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::BundleContext> {
    std::size_t operator()(const veradon::BundleContext& c) const noexcept;
};
