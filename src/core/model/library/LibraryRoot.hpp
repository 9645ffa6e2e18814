#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/library/LibraryMonitoringChoice.hpp"
#include "platform/base/Date.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One authorized library folder as the database keeps it (no JSON form).
struct LibraryRoot {
    std::string id;                         // UUID text
    std::vector<std::uint8_t> bookmarkData; // the folder's bookmark
    std::string displayName;
    std::string path;                       // normalized folder path; unique among roots
    bool monitorEnabled = false;
    bool comparisonEnabled = false;
    std::optional<std::uint64_t> lastEventID; // the agent's event cursor for this folder
    std::optional<Date> lastIndexedAt;
    LibraryMonitoringChoice monitoringChoice = LibraryMonitoringChoice::automatic;
    std::optional<std::string> eventVolumeID = std::nullopt; // the volume `lastEventID` belongs to
    bool initialReconciliationPending = true;

    // The folder where the bookmark leads now (stale or not); nullopt when it cannot be resolved,
    // for instance because the folder's volume is not mounted.
    std::optional<FileURL> url() const;
    // The resolved folder when it is an existing folder this process can read and enter.
    std::optional<FileURL> accessibleURL() const;

    bool operator==(const LibraryRoot&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::LibraryRoot> {
    std::size_t operator()(const veradon::LibraryRoot& r) const noexcept;
};
