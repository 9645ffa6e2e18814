#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Json.hpp"

namespace veradon {

// One scan root of a scan archive: a library root (its id) or an extra folder ("root-<n>").
struct ScanArchiveRoot {
    std::string id;
    std::string originalPath; // normalized at export
    std::string displayName;
    std::int64_t fileCount = 0; // entries whose rootID is this id

    bool operator==(const ScanArchiveRoot&) const = default;
};

Json toJson(const ScanArchiveRoot& root);
ScanArchiveRoot scanArchiveRootFromJson(const Json& object); // all keys required; throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::ScanArchiveRoot> {
    std::size_t operator()(const veradon::ScanArchiveRoot& root) const noexcept;
};
