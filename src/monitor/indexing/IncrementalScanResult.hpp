#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The answer of the one-file check for a newly arrived video.
struct IncrementalScanResult {
    // No comparable library file duplicates it.
    struct VerifiedUnique {
        VideoAsset asset;
        bool operator==(const VerifiedUnique&) const = default;
    };
    // The event naming the library files it duplicates.
    struct VerifiedDuplicate {
        IncomingDuplicateEvent event;
        bool operator==(const VerifiedDuplicate&) const = default;
    };
    // No answer yet: the library index, the resource policy or a volume must come first.
    struct PendingFullVerification {
        VideoAsset asset;
        std::int64_t candidateCount = 0;
        std::string reason; // localized
        bool operator==(const PendingFullVerification&) const = default;
    };
    // The check could not be made.
    struct Failed {
        FileURL url;
        std::string message; // localized
        bool operator==(const Failed&) const = default;
    };

    std::variant<VerifiedUnique, VerifiedDuplicate, PendingFullVerification, Failed> value;

    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const IncrementalScanResult&) const = default;
};

} // namespace veradon
