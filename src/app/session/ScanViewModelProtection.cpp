// Protected and preferred keeper folders of the scan session model.

#include <algorithm>
#include <iterator>

#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

namespace {
// Keeps two folder lists of the scan model: protected folders, whose videos the selection must
// leave alone, and an ordered list of folders preferred when a keeper is chosen. Protection lives
// in a member set, in the stored defaults list and as a flag on the assets, both in the shown
// lists and in the fingerprint store. A user's change goes to the set first, then to the defaults,
// then to the assets; a list changed elsewhere arrives as a difference against the snapshot last
// read. Changes to the preferred folders pass through one update method that normalizes, stores
// and reloads them.
constexpr std::string_view kProtectedFolderPathsKey = "protectedFolderPaths.v1";

Json textArray(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const auto& text : texts) array.push_back(text);
    return array;
}
} // namespace

// A list that was never stored counts as empty. Entries that normalize to the same path collapse
// into one, so the result can be compared directly with the snapshot.
std::set<std::string> ScanViewModel::storedProtectedFolderPaths() {
    std::set<std::string> paths;
    const auto stored = SharedAppContainer::userDefaults().stringList(kProtectedFolderPathsKey);
    for (const auto& path : stored.value_or(std::vector<std::string>{})) {
        paths.insert(AppSettingsSnapshot::normalizedFolderPath(path));
    }
    return paths;
}

// The caller must have changed the set already. The snapshot is read back instead of copied from
// the set: if the set is {A, B} but the stored list stays {A}, the snapshot is {A}, and the next
// takeStoredProtectedFolders finds no change and leaves B protected.
void ScanViewModel::writeProtectedFolderPaths() {
    SharedAppContainer::userDefaults().set(
        kProtectedFolderPathsKey,
        textArray(std::vector<std::string>(protectedFolderPaths_.begin(), protectedFolderPaths_.end())));
    // This model holds the change already; a list the file did not take stays in force here.
    takenProtectedFolderPaths_ = storedProtectedFolderPaths();
    refreshPublishedSettingsLists();
}

void ScanViewModel::takeStoredProtectedFolders() {
    // Only what changed in the stored list since this model last took it: a folder this model
    // protected though the file did not take it stays protected here.
    std::set<std::string> stored = storedProtectedFolderPaths();
    // This model's own writes end here too, because writing has already brought the snapshot up to
    // date.
    if (stored == takenProtectedFolderPaths_) return;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    // Both inputs must be sorted, which std::set guarantees. With {A, B} taken before and {B, C}
    // stored now, added becomes {C} and removed becomes {A}, while B is not touched.
    std::set_difference(stored.begin(), stored.end(), takenProtectedFolderPaths_.begin(),
                        takenProtectedFolderPaths_.end(), std::back_inserter(added));
    std::set_difference(takenProtectedFolderPaths_.begin(), takenProtectedFolderPaths_.end(), stored.begin(),
                        stored.end(), std::back_inserter(removed));
    takenProtectedFolderPaths_ = std::move(stored);
    for (const auto& folder : added) {
        // A folder already protected here is skipped, which spares the store writes and another
        // refresh.
        if (protectedFolderPaths_.insert(folder).second) applyProtectedFolder(folder);
    }
    for (const auto& folder : removed) {
        if (protectedFolderPaths_.erase(folder) > 0) applyUnprotectedFolder(folder);
    }
}

void ScanViewModel::protectFolderPath(const std::string& path) {
    if (isCleanupOperationInProgress()) return;
    const std::string folder = AppSettingsSnapshot::normalizedFolderPath(path);
    protectedFolderPaths_.insert(folder);
    writeProtectedFolderPaths();
    applyProtectedFolder(folder);
    ApplicationNotificationCenter::shared().postPreferencesChanged();
}

// Expects the folder to be in the set already and its path to be normalized. Marks the files first
// and then clears the ticks that the new protection rules out.
void ScanViewModel::applyProtectedFolder(const std::string& folder) {
    std::set<std::string> inside;
    for (const auto& group : *groups_) {
        for (const auto& asset : group.assets) {
            if (!isInsideOrEqualTo(asset.url, folder)) continue;
            inside.insert(asset.id);
            try {
                services_->store->setProtected(true, asset);
            } catch (...) {
                // The in-memory flags and the defaults still say protected.
            }
        }
    }
    updateProtectionFlag(folder, true);

    std::set<std::string> selection = selectedAssetIDs_;
    for (const auto& id : inside) selection.erase(id);
    setSelectedAssetIDs(std::move(selection));
    std::set<std::string> folders = selectedFolderPaths_;
    // Drops the folder itself and every selected folder above it, since trashing those would take
    // the protected one along. Protecting /v/a/b drops /v/a, and the added slash keeps a selected
    // /v/a from matching /v/ab.
    std::erase_if(folders, [&](const std::string& selected) {
        return selected == folder || folder.starts_with(selected + "/");
    });
    setSelectedFolderPaths(std::move(folders));
    scheduleResultStateRefresh();
}

void ScanViewModel::chooseProtectedFolder() {
    const auto dialogs = environment_.fileDialogs;
    if (!dialogs) return;
    dialogs->chooseFolders({L10n::tr("Protect"), L10n::tr("Choose folders Smart Select should never select from."),
                            true, false},
                           [this, alive = std::weak_ptr<const void>(lifetime())](std::optional<std::vector<FileURL>> urls) {
                               // The dialog may answer after the model is gone, so the lifetime
                               // token is checked before anything touches this. No value means
                               // that there is no choice to apply.
                               if (alive.expired() || !urls) return;
                               for (const auto& url : *urls) protectFolderPath(url.path());
                           });
}

void ScanViewModel::unprotectFolder(const std::string& path) {
    if (isCleanupOperationInProgress()) return;
    const std::string folder = AppSettingsSnapshot::normalizedFolderPath(path);
    protectedFolderPaths_.erase(folder);
    writeProtectedFolderPaths();
    applyUnprotectedFolder(folder);
    ApplicationNotificationCenter::shared().postPreferencesChanged();
}

// The folder must have left the set before this runs, because isInsideProtectedFolder asks the set
// and would otherwise still count each file as held. If /a is unprotected while /a/keep stays,
// /a/x.mov is unmarked and /a/keep/y.mov is not.
void ScanViewModel::applyUnprotectedFolder(const std::string& folder) {
    for (const auto& asset : *allAssets_) {
        // Every depth below the folder, as protecting marked it, except what another protected folder holds.
        if (!isInsideOrEqualTo(asset.url, folder) || isInsideProtectedFolder(asset.url)) continue;
        try {
            services_->store->setProtected(false, asset);
        } catch (...) {
        }
    }
    updateProtectionFlag(folder, false);
    scheduleResultStateRefresh();
}

bool ScanViewModel::isInsideProtectedFolder(const FileURL& url) const {
    return std::any_of(protectedFolderPaths_.begin(), protectedFolderPaths_.end(),
                       [&](const std::string& folder) { return isInsideOrEqualTo(url, folder); });
}

void ScanViewModel::updateProtectionFlag(const std::string& folderPath, bool isProtected) {
    const std::string folder = AppSettingsSnapshot::normalizedFolderPath(folderPath);
    // Unprotecting leaves files protected that another protected folder still holds (a protected
    // folder nested inside the one being unprotected, or one above it).
    const auto flag = [&](const VideoAsset& asset) { return isProtected || isInsideProtectedFolder(asset.url); };
    // Worker tasks may still be reading the current list through their own shared pointer, so the
    // flags are changed in a copy that then replaces it.
    auto assets = std::make_shared<std::vector<VideoAsset>>(*allAssets_);
    for (auto& asset : *assets) {
        if (isInsideOrEqualTo(asset.url, folder)) asset.isProtected = flag(asset);
    }
    setAllAssets(std::move(assets));
    // Groups carry their own copies of the assets, so the flag has to be set here as well.
    auto groups = std::make_shared<std::vector<MatchGroup>>(*groups_);
    for (auto& group : *groups) {
        for (auto& asset : group.assets) {
            if (isInsideOrEqualTo(asset.url, folder)) asset.isProtected = flag(asset);
        }
    }
    setGroups(std::move(groups));
}

// ---- preferred keeper folders --------------------------------------------------------------------

void ScanViewModel::choosePreferredKeeperFolder() {
    const auto dialogs = environment_.fileDialogs;
    if (!dialogs) return;
    dialogs->chooseFolders(
        {L10n::tr("Prefer"), L10n::tr("Choose folders whose videos should be kept before other copies."), true, false},
        [this, alive = std::weak_ptr<const void>(lifetime())](std::optional<std::vector<FileURL>> urls) {
            if (alive.expired() || !urls) return;
            // New folders go to the end, and one that is already listed keeps its earlier place,
            // because the update below lets the first occurrence win.
            std::vector<std::string> list = preferredKeeperFolders_;
            for (const auto& url : *urls) list.push_back(url.path());
            updatePreferredKeeperFolders(list);
        });
}

void ScanViewModel::updatePreferredKeeperFolders(const std::vector<std::string>& list) {
    std::vector<std::string> normalized;
    std::set<std::string> seen;
    for (const auto& entry : list) {
        std::string path = AppSettingsSnapshot::normalizedFolderPath(entry);
        // Empty paths and repeats are left out without changing the order: /a, /b, /a becomes /a,
        // /b. The set takes a copy of the path, so moving it on the next line is fine.
        if (path.empty() || !seen.insert(path).second) continue;
        normalized.push_back(std::move(path));
    }
    SharedAppContainer::userDefaults().set(settingsKeys::preferredKeeperFolders, textArray(normalized));
    reloadPreferences();
}

void ScanViewModel::removePreferredKeeperFolder(const std::string& path) {
    std::vector<std::string> list = preferredKeeperFolders_;
    std::erase(list, path);
    updatePreferredKeeperFolders(list);
}

// The destination is an index into the list as it was before the removal. Moving offsets {0, 2} of
// a, b, c, d to 3 takes out a and c and leaves b, d; two offsets lie below 3, so the insertion is
// at 1 and gives b, a, c, d.
std::vector<std::string> ScanViewModel::movedEntries(std::vector<std::string> list, const std::set<std::size_t>& offsets,
                                                     std::size_t destination) {
    std::vector<std::string> moved;
    for (const auto offset : offsets) {
        if (offset < list.size()) moved.push_back(list[offset]);
    }
    // Erases from the back so that the smaller offsets still point at the right entries.
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        if (*it < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    const auto below = static_cast<std::size_t>(std::count_if(offsets.begin(), offsets.end(),
                                                              [&](std::size_t offset) { return offset < destination; }));
    const std::size_t at = std::min(destination >= below ? destination - below : 0, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
    return list;
}

void ScanViewModel::movePreferredKeeperFolder(const std::set<std::size_t>& offsets, std::size_t destination) {
    updatePreferredKeeperFolders(movedEntries(preferredKeeperFolders_, offsets, destination));
}

void ScanViewModel::resetProtectedFolders() {
    // Throws while a scan or cleanup runs in this or another model. Nothing has been changed by
    // then, so a refused reset leaves the protection as it was.
    guardStoredDataChange();
    services_->store->clearProtectedFlags();
    protectedFolderPaths_.clear();
    SharedAppContainer::userDefaults().remove(kProtectedFolderPathsKey);
    takenProtectedFolderPaths_ = storedProtectedFolderPaths();
    refreshPublishedSettingsLists();
    auto assets = std::make_shared<std::vector<VideoAsset>>(*allAssets_);
    for (auto& asset : *assets) asset.isProtected = false;
    setAllAssets(std::move(assets));
    setSelectedFolderPaths({});
    rebuildGroupsFromCurrentScan();
    ApplicationNotificationCenter::shared().postPreferencesChanged();
}

} // namespace veradon
