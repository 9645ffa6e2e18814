#pragma once

#include <string>

namespace veradon {

// One busy card laid over the result list.
struct ResultBusyOverlayContent {
    std::string title;
    std::string detail;
    bool blocksInput = false; // the card and its dimmed backdrop take every click

    bool operator==(const ResultBusyOverlayContent&) const = default;
};

} // namespace veradon
