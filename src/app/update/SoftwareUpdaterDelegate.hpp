#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/update/UpdateError.hpp"
#include "app/update/UpdateManifest.hpp"

namespace veradon {

// What the update engine asks and tells its owner, always on the main thread.
class SoftwareUpdaterDelegate {
public:
    enum class CheckKind { userInitiated, background };

    virtual ~SoftwareUpdaterDelegate() = default;

    // May the engine check the feed now? False skips this check.
    virtual bool mayPerformUpdateCheck(CheckKind kind) = 0;
    // A verified update is unpacked and will be installed when the application quits.
    // `installImmediately` would install it at once; answering false leaves the install at quit.
    virtual bool willInstallUpdateOnQuit(const UpdateManifest& update, std::function<void()> installImmediately) = 0;
    // The engine is about to install and relaunch; answering true postpones that until the owner
    // runs `resume` (at most once).
    virtual bool shouldPostponeRelaunch(const UpdateManifest& update, std::function<void()> resume) = 0;
    // The update cycle ended without an installation; code noUpdateFound (1001) when nothing newer
    // was found.
    virtual void updateCycleAborted(const UpdateError& error) = 0;
    // The release the signed feed offers is newer than this program; for a cycle that downloads, the
    // download starts now.
    virtual void updateFound(const UpdateManifest& update) = 0;
    // Bytes of the release's archive received so far, of `total`; a handful of times per download.
    virtual void downloadProgressed(std::uint64_t received, std::uint64_t total) = 0;
    // The cycle was cancelled (`cancelCheck`): nothing was kept from it, and a release already waiting
    // for the quit still waits.
    virtual void updateCycleCancelled() = 0;
    // An install-and-relaunch switched versions: `program` (the installation's link to the new
    // version's program) is to replace this process.
    virtual void relaunchInstalledUpdate(const std::filesystem::path& program) = 0;
};

} // namespace veradon
