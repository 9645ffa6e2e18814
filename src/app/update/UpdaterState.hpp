#pragma once

#include <optional>

#include "platform/base/Date.hpp"

namespace veradon {

// The five values of the update engine that its owner mirrors.
struct UpdaterState {
    bool canCheckForUpdates = false;     // started, and no check or download is running
    bool automaticallyChecks = false;
    bool automaticallyDownloads = false;
    bool allowsAutomaticUpdates = false; // the installation can update itself unattended
    std::optional<Date> lastCheckDate;

    bool operator==(const UpdaterState&) const = default;
};

} // namespace veradon
