#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/incoming/IncomingProcessingState.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One claimed row of the agent's queue of arrived files, in memory.
struct IncomingQueueItem {
    std::string id; // "<path>|<size>|<modification time>"
    FileURL url;
    std::optional<std::string> rootID = std::nullopt;
    Date detectedAt;
    std::optional<Date> stableAt = std::nullopt; // the claim's lease end
    IncomingProcessingState processingState = IncomingProcessingState::waiting;
    std::int64_t retryCount = 0;
    std::int64_t fileSize = 0;
    std::optional<Date> modifiedAt = std::nullopt;
    std::optional<std::string> volumeIdentifier = std::nullopt;
    std::optional<std::string> fileResourceIdentifier = std::nullopt;
    bool identityWasObserved = false;
    std::int64_t revision = 0;
    std::optional<std::string> errorMessage = std::nullopt;

    bool operator==(const IncomingQueueItem&) const = default;
};

// Encoded with the field names as keys; absent optionals are left out (never decoded).
void to_json(Json& out, const IncomingQueueItem& item);

} // namespace veradon

template <>
struct std::hash<veradon::IncomingQueueItem> {
    std::size_t operator()(const veradon::IncomingQueueItem& i) const noexcept;
};
