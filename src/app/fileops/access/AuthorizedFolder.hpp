#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One folder (or whole drive) the user authorized for scanning, held as bookmark data with its
// normalized path.
struct AuthorizedFolder {
    Uuid id;
    std::vector<std::uint8_t> bookmarkData; // platform/files/paths/Bookmark data
    std::string displayName;
    std::string path; // FolderAccessStore::normalizedPath

    // Where the bookmark leads now (directory form); nothing when it does not resolve. A stale
    // bookmark is neither refreshed nor refused.
    std::optional<FileURL> url() const;

    bool operator==(const AuthorizedFolder&) const = default;
};

void to_json(Json& out, const AuthorizedFolder& folder);
void from_json(const Json& in, AuthorizedFolder& folder); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::AuthorizedFolder> {
    std::size_t operator()(const veradon::AuthorizedFolder& folder) const noexcept;
};
