#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// The incoming-duplicate events whose new file lies in one folder.
struct IncomingDirectoryGroup {
    std::string folderPath;
    std::vector<IncomingDuplicateEvent> events;

    const std::string& id() const { return folderPath; }
    // The folder's last path component; the whole path when that is empty ("/" stays "/").
    std::string displayName() const;
    std::int64_t newFileCount() const { return static_cast<std::int64_t>(events.size()); }
    // Matched files over all events; a file matched by two events counts twice.
    std::int64_t matchedFileCount() const;
    // Bytes of the new files; saturates instead of overflowing.
    std::int64_t totalNewBytes() const;
    // The latest creation date among the events; the distant past without events.
    Date newestEventDate() const;

    bool operator==(const IncomingDirectoryGroup&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::IncomingDirectoryGroup> {
    std::size_t operator()(const veradon::IncomingDirectoryGroup& g) const noexcept;
};
