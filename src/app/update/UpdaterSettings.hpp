#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/Date.hpp"

namespace veradon {

// The update engine's own settings, kept in its own file rather than the shared defaults:
//   {"automaticallyChecks": false, "automaticallyDownloads": false, "lastCheckDate": 787000000.0}
// (the date in seconds since 2001, left out until the first check). Automatic checking is off until
// the user turns it on, so nothing reaches the network unasked.
struct UpdaterSettings {
    bool automaticallyChecks = false;
    bool automaticallyDownloads = false;
    std::optional<Date> lastCheckDate;

    // The default file: <preferences folder>/updater.json.
    static std::filesystem::path defaultFile();
    // Reads the file; a missing one gives the defaults, and so does an unreadable one, which is moved
    // aside to "updater.json.corrupt" (with a log line) rather than silently overwritten later: also
    // one that is no regular file or is larger than a settings file may be (never waited on or read).
    static UpdaterSettings load(const std::filesystem::path& file);
    // Replaces the file atomically. Throws std::filesystem::filesystem_error.
    void save(const std::filesystem::path& file) const;

    bool operator==(const UpdaterSettings&) const = default;
};

} // namespace veradon
