#pragma once

#include <cstdint>
#include <string>

namespace veradon {

// Where the update the user sees stands: the check the user asked for, from checking to its outcome,
// and a release that waits to be installed (from any check). Automatic checks leave it alone until a
// release is ready.
struct UpdateCheckStatus {
    enum class Phase {
        idle,        // nothing asked for, nothing waiting
        checking,    // the feed is being fetched and verified
        downloading, // a newer release was found; its archive streams in
        upToDate,    // the feed offers nothing newer
        ready,       // a release is unpacked and installs at quit (or at Install and Relaunch)
        failed,      // the check or the download failed
    };

    Phase phase = Phase::idle;
    std::string version{};          // the release found (downloading, ready)
    std::string notes{};            // its plain-text notes from the signed feed
    std::uint64_t received = 0;     // bytes of its archive so far (downloading)
    std::uint64_t total = 0;        // the archive's announced length (downloading)
    std::string failure{};          // what went wrong (failed)

    bool operator==(const UpdateCheckStatus&) const = default;
};

} // namespace veradon
