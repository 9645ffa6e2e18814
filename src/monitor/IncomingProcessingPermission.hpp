#pragma once

#include <optional>
#include <string>

namespace veradon {

// Whether the agent may take queue items (light work) and run full visual verification and index
// preparation (heavy work) now, and the waiting text when it may not.
struct IncomingProcessingPermission {
    bool allowsLightWork = false;
    bool allowsHeavyWork = false;         // never true without light work
    std::optional<std::string> reason;    // localized; absent when both are allowed

    bool operator==(const IncomingProcessingPermission&) const = default;
};

} // namespace veradon
