// Showing files in the desktop's file manager. Whether an item still exists is looked at on a
// worker (a disconnected network volume can make that wait), and the file manager is called there.

#include <cstdlib>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/desktop/FreedesktopFileManager.hpp"
#include "platform/files/VolumeLocation.hpp"

namespace veradon {
namespace {

bool exists(const FileURL& url) {
    std::error_code ec;
    return std::filesystem::exists(url.fsPath(), ec);
}

// Runs `work` on a worker thread that keeps the process alive for it.
void onWorker(std::function<void()> work) {
    BackgroundActivity::start([work = std::move(work)] { work(); });
}

} // namespace

std::shared_ptr<DesktopFileManager> ScanViewModel::desktopFileManager() const {
    if (environment_.fileManager) return environment_.fileManager;
    if (isTestMode()) return nullptr;
    static const auto desktop = std::make_shared<FreedesktopFileManager>();
    return desktop;
}

std::string ScanViewModel::cacheDatabasePath() const { return databaseURL().string(); }

void ScanViewModel::openFolderInFileManager(const FileURL& folder) {
    if (auto fileManager = desktopFileManager()) {
        onWorker([fileManager, path = folder.fsPath()] { fileManager->showFolder(path); });
    }
}

void ScanViewModel::revealInFinder(const FileURL& url) {
    const FileURL item = ScopedFolderRoot::descendantURL(url, scopedFolderRoots());
    onWorker([this, item, fileManager = desktopFileManager(), main = main_] {
        if (exists(item)) {
            if (fileManager) fileManager->showItem(item.fsPath());
            return;
        }
        std::string message;
        if (const auto volume = disconnectedVolumeName(item)) {
            message = L10n::format("The disk %@ is disconnected. Connect it and try again.", {*volume});
        } else {
            message = L10n::format("The file %@ no longer exists.", {item.lastPathComponent()});
        }
        main->post([this, message] {
            setErrorMessage(message);
            refreshIncomingState();
        });
    });
}

void ScanViewModel::revealErrorFileInFinder() {
    if (!errorFileURL_) return;
    const auto fileManager = desktopFileManager();
    if (!fileManager) return;
    onWorker([item = *errorFileURL_, fileManager] {
        if (exists(item)) {
            fileManager->showItem(item.fsPath());
        } else {
            fileManager->showFolder(item.deletingLastPathComponent().fsPath());
        }
    });
}

void ScanViewModel::revealIncomingAsset(const VideoAsset& asset) { revealInFinder(asset.url); }

void ScanViewModel::revealCacheInFinder() {
    const auto fileManager = desktopFileManager();
    if (!fileManager) return;
    onWorker([database = databaseURL(), fileManager] { fileManager->showItem(database); });
}

} // namespace veradon
