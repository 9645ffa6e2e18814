#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/update/SoftwareUpdaterDelegate.hpp"

namespace veradon::test {

// Records the engine's callbacks and answers them as scripted.
class RecordingUpdaterDelegate final : public SoftwareUpdaterDelegate {
public:
    bool allowChecks = true;
    bool postpone = false;

    std::vector<CheckKind> checks;
    std::optional<UpdateManifest> readyOnQuit;
    std::function<void()> installImmediately;
    std::function<void()> resume;
    std::vector<UpdateError> aborts;
    std::vector<UpdateManifest> found;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress; // received, total
    int cancellations = 0;
    std::vector<std::filesystem::path> relaunched;

    bool mayPerformUpdateCheck(CheckKind kind) override {
        checks.push_back(kind);
        return allowChecks;
    }
    bool willInstallUpdateOnQuit(const UpdateManifest& update, std::function<void()> install) override {
        readyOnQuit = update;
        installImmediately = std::move(install);
        return false;
    }
    bool shouldPostponeRelaunch(const UpdateManifest&, std::function<void()> action) override {
        resume = std::move(action);
        return postpone;
    }
    void updateCycleAborted(const UpdateError& error) override { aborts.push_back(error); }
    void updateFound(const UpdateManifest& update) override { found.push_back(update); }
    void downloadProgressed(std::uint64_t received, std::uint64_t total) override { progress.emplace_back(received, total); }
    void updateCycleCancelled() override { ++cancellations; }
    void relaunchInstalledUpdate(const std::filesystem::path& program) override { relaunched.push_back(program); }
};

} // namespace veradon::test
