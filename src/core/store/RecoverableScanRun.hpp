#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/progress/ScanPhase.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A scan run that was cancelled or cut short, as read back for resumption. A plain value.
struct RecoverableScanRun {
    Uuid id;
    std::vector<FileURL> roots;          // folder URLs of the normalized root paths
    std::vector<FileURL> discoveredURLs; // the discovered files, as stored
    Date startedAt;
    Date updatedAt; // the last checkpoint
    std::optional<ScanPhase> currentPhase;
    ScanProgress progress;

    // The prompt that offers the run: when it was last checkpointed and, when known, how many of its
    // videos were checked. Localized.
    std::string resumeMessage() const;

    bool operator==(const RecoverableScanRun&) const = default;
};

} // namespace veradon
