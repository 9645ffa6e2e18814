#include "core/base/SharedAppContainer.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/base/Localization.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/paths/PrivateFolder.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

// The keys the one-time migration copies, in this order. "cleanup.collectionPaths.v1" is not among them.
constexpr std::array<std::string_view, 23> kSharedDefaultsKeys{
    "authorizedFolders.v1",
    "protectedFolderPaths.v1",
    "settings.language.v1",
    "settings.resultPrecision.v1",
    "settings.keeperStrategy.v1",
    "settings.preferredKeeperFolders.v1",
    "settings.autoStartDroppedFolders.v1",
    "settings.useFingerprintCache.v1",
    "settings.scanHiddenFiles.v1",
    "settings.scanInsideMediaBundles.v1",
    "settings.includeProbableMatches.v1",
    "settings.allowTaggedFiles.v1",
    "settings.allowBundleFiles.v1",
    "settings.allowWholeFolderCleanup.v1",
    "settings.confirmBeforeTrash.v1",
    "settings.showSmartSelectReport.v1",
    "settings.incomingMonitorConsent.v1",
    "settings.incomingMonitorConsentMigrationCompleted.v1",
    "settings.incomingMonitorEnabled.v1",
    "settings.incomingMonitorOnlyWhenCharging.v1",
    "settings.incomingMonitorTagDuplicates.v1",
    "settings.incomingMonitorNotify.v1",
    "settings.incomingMonitorPaused.v1",
};

// Makes the folder where missing, private to this user, and closes one an earlier version left
// open to others; why it cannot be used, else no error. A folder that could not be closed is still
// used, after a log line.
std::error_code prepareFolder(const std::filesystem::path& folder) {
    std::error_code error;
    privateFolder::make(folder, error);
    if (error) return error;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return {errno, std::generic_category()};
    if (const auto open = privateFolder::tighten(folder)) {
        Log::error("container", "Could not close " + folder.string() + " to other users: " + open.message());
    }
    return {};
}

} // namespace

FileURL SharedAppContainer::applicationSupportDirectory() {
    const auto folder = containerPaths::container();
    if (const auto error = prepareFolder(folder)) {
        Log::error("container", L10n::fill("Veradon could not use its folder %@: %@", {folder.string(), error.message()}));
        throw std::filesystem::filesystem_error("cannot use the folder", folder, error);
    }
    return FileURL::fromPath(folder, true);
}

std::optional<SharedAppContainer::UnusableFolder> SharedAppContainer::unusableFolder() {
    for (const auto& folder :
         {containerPaths::container(), containerPaths::cachesDirectory(), containerPaths::preferencesDirectory()}) {
        if (const auto error = prepareFolder(folder)) return UnusableFolder{folder, error};
    }
    return std::nullopt;
}

DefaultsSuite& SharedAppContainer::userDefaults() {
    static DefaultsSuite suite(containerPaths::container() / kSettingsFileName);
    return suite;
}

DefaultsSuite& SharedAppContainer::standardDefaults() {
    static DefaultsSuite suite(containerPaths::preferencesDirectory() / "standard-defaults.json");
    return suite;
}

void SharedAppContainer::migrateLegacyDefaultsIfNeeded() { migrateLegacyDefaults(userDefaults(), standardDefaults()); }

void SharedAppContainer::migrateLegacyDefaults(DefaultsSuite& shared, const DefaultsSuite& standard) {
    if (shared.boolean(kMigrationKey)) return;
    for (const auto key : kSharedDefaultsKeys) {
        if (shared.storedObject(key)) continue;
        auto legacy = standard.storedObject(key);
        if (!legacy) continue;
        // Re-checked under the suite's file lock: a value another process stored meanwhile stays.
        shared.modify(key, [&legacy](std::optional<Json> current) { return current ? current : legacy; });
    }
    shared.set(kMigrationKey, true);
}

} // namespace veradon
