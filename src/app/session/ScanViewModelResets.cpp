// Resets of stored scan data that the settings window runs after the user confirmed them.

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/scan/ScanSettingsError.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {

void ScanViewModel::guardStoredDataChange() const {
    // This model's work and every other model's: one window's scan or cleanup holds back a reset
    // asked in the settings window.
    using Work = StoredDataWork;
    const Work others = UpdateInstallationGate::shared().storedDataWork();
    if (isCleanupOperationInProgress() || others == Work::cleanup) {
        throw ScanSettingsError(ScanSettingsError::Kind::cleanupInProgress);
    }
    if (isScanning_ || others == Work::scan) throw ScanSettingsError(ScanSettingsError::Kind::scanInProgress);
}

void ScanViewModel::clearResult() {
    shownScanInvalidNameItems_ = 0;
    setAllAssets(std::make_shared<const std::vector<VideoAsset>>());
    allDecisions_ = std::make_shared<const std::vector<MatchDecision>>();
    manualKeeperAssetIDs_.clear();
    setGroups(std::make_shared<const std::vector<MatchGroup>>());
    setProofFrames({});
    setScanState(isScanning_, isPaused_, false);
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    setSelectedGroupID(std::nullopt);
    publishProgress(ScanProgress{}, true);
    removeLastCompletedAnalysis();
}

void ScanViewModel::clearFingerprintCache(std::function<void(std::optional<std::string> error)> done) {
    guardStoredDataChange();
    BackgroundActivity::start([this, store = services_->store, main = main_, done = std::move(done)]() mutable {
        std::optional<std::string> error;
        try {
            store->removeAllFingerprints();
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        main->post([this, error = std::move(error), done = std::move(done)] {
            if (!error && !isScanning_) clearResult();
            // A running agent takes the library as it is now for its baseline at once.
            if (!error) restartIncomingMonitorIfNeeded();
            if (done) done(error);
        });
    });
}

void ScanViewModel::forgetAuthorizedFolders() {
    guardStoredDataChange();
    services_->folders->removeAll();
    if (isIncomingMonitorRunning_) {
        isIncomingMonitorRunning_ = false;
        emit incomingStateChanged();
    }
    clearResult();
}

void ScanViewModel::resetIgnoredMatches() {
    guardStoredDataChange();
    services_->store->clearIgnoredFlags();
    ignoredGroupIDs_.clear();
    rebuildGroupsFromCurrentScan();
}

} // namespace veradon
