#pragma once

#include <vector>

#include "app/fileops/trash/AssetExpectation.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One duplicate group's safety condition for a cleanup (TrashService::RetentionCheck): the selected
// copies may move only while at least one retained copy still exists unchanged.
struct RetentionCheck {
    std::vector<FileURL> selectedURLs;             // the copies of the group that the cleanup removes
    std::vector<AssetExpectation> retainedAssets; // the copies that stay, with their scan-time identity

    bool operator==(const RetentionCheck&) const = default;
};

} // namespace veradon
