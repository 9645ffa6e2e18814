#pragma once

#include "core/model/library/FileIdentitySnapshot.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One selected file and the identity recorded for it at scan time (TrashService::AssetExpectation).
struct AssetExpectation {
    FileURL url;
    FileIdentitySnapshot identity;

    bool operator==(const AssetExpectation&) const = default;
};

} // namespace veradon
