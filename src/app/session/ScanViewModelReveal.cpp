// Showing files in the desktop's file manager. Whether an item still exists is looked at on a
// worker (a disconnected network volume can make that wait), and the file manager is called there.
// Where the desktop cannot show it, the window says so and offers the path.

#include <cstdlib>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/desktop/FreedesktopFileManager.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"

namespace veradon {
namespace {

// The error_code overload keeps a failed lookup from throwing: an item whose state cannot be read
// counts as missing here.
bool exists(const FileURL& url) {
    std::error_code ec;
    return std::filesystem::exists(url.fsPath(), ec);
}

// Runs `work` on a worker thread that keeps the process alive for it.
void onWorker(std::function<void()> work) {
    BackgroundActivity::start([work = std::move(work)] { work(); });
}

} // namespace

// The environment's file manager wins, even in test mode. Without one, test mode yields null, and
// otherwise a single instance is made on first use and shared by the whole process. Callers have
// to handle null.
std::shared_ptr<DesktopFileManager> ScanViewModel::desktopFileManager() const {
    if (environment_.fileManager) return environment_.fileManager;
    if (isTestMode()) return nullptr;
    static const auto desktop = std::make_shared<FreedesktopFileManager>();
    return desktop;
}

std::string ScanViewModel::cacheDatabasePath() const { return databaseURL().string(); }

// Calls the file manager on the caller's thread, which is a worker for each caller here. Only a
// failure goes back to the main thread, because the error text and its path are model state.
void ScanViewModel::showOnDesktop(DesktopFileManager& fileManager, const std::filesystem::path& path,
                                  FileManagerView view, const std::shared_ptr<QtMainExecutor>& main,
                                  ScanViewModel* model) {
    const bool shown = view == FileManagerView::item ? fileManager.showItem(path) : fileManager.showFolder(path);
    if (shown) return;
    main->post([model, path] {
        // A path that ends in a separator has an empty filename: "/media/disk/" is named in full,
        // while "/media/disk/a.mp4" is named "a.mp4".
        const std::string name = path.filename().empty() ? path.string() : path.filename().string();
        model->setErrorMessage(L10n::format("No file manager on this desktop could show %@. Its path is below.", {name}),
                               path.string());
    });
}

void ScanViewModel::openFolderInFileManager(const FileURL& folder) {
    const auto fileManager = desktopFileManager();
    if (!fileManager) return;
    onWorker([this, fileManager, path = folder.fsPath(), main = main_] {
        showOnDesktop(*fileManager, path, FileManagerView::folder, main, this);
    });
}

// Unlike the other reveal methods, this one goes on without a file manager, so that a missing item
// is still reported. An item that exists then ends without a message.
void ScanViewModel::revealInFinder(const FileURL& url) {
    const FileURL item = ScopedFolderRoot::descendantURL(url, scopedFolderRoots());
    onWorker([this, item, fileManager = desktopFileManager(), main = main_] {
        if (exists(item)) {
            if (fileManager) showOnDesktop(*fileManager, item.fsPath(), FileManagerView::item, main, this);
            return;
        }
        std::string message;
        // Asked only once the item is known to be missing, to tell an unplugged disk, where
        // reconnecting helps, from a file that is gone.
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

// When the file itself is gone, its parent folder is opened instead: for "/a/b/c.mp4" that is
// "/a/b". The message of a failed showing then names the folder.
void ScanViewModel::revealErrorFileInFinder() {
    if (!errorFileURL_) return;
    const auto fileManager = desktopFileManager();
    if (!fileManager) return;
    onWorker([this, item = *errorFileURL_, fileManager, main = main_] {
        if (exists(item)) {
            showOnDesktop(*fileManager, item.fsPath(), FileManagerView::item, main, this);
        } else {
            showOnDesktop(*fileManager, item.deletingLastPathComponent().fsPath(), FileManagerView::folder, main, this);
        }
    });
}

void ScanViewModel::revealIncomingAsset(const VideoAsset& asset) { revealInFinder(asset.url); }

// The database is not checked for existence first; the file manager's answer alone decides whether
// the error appears.
void ScanViewModel::revealCacheInFinder() {
    const auto fileManager = desktopFileManager();
    if (!fileManager) return;
    onWorker([this, database = databaseURL(), fileManager, main = main_] {
        showOnDesktop(*fileManager, database, FileManagerView::item, main, this);
    });
}

} // namespace veradon
