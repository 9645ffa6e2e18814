#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/incoming/IncomingMonitorSettings.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/base/AppLanguage.hpp"
#include "core/settings/IncomingMonitorConsent.hpp"
#include "core/settings/KeeperStrategy.hpp"
#include "core/settings/ResultPrecision.hpp"

namespace veradon {

class DefaultsSuite;

// The defaults keys of the settings. Every setting lives as its own key in the shared defaults
// suite, so the application and the monitor agent see the same values.
namespace settingsKeys {
inline constexpr std::string_view language = "settings.language.v1";
inline constexpr std::string_view resultPrecision = "settings.resultPrecision.v1";
inline constexpr std::string_view keeperStrategy = "settings.keeperStrategy.v1";
inline constexpr std::string_view preferredKeeperFolders = "settings.preferredKeeperFolders.v1";
inline constexpr std::string_view autoStartDroppedFolders = "settings.autoStartDroppedFolders.v1";
inline constexpr std::string_view useFingerprintCache = "settings.useFingerprintCache.v1";
inline constexpr std::string_view scanHiddenFiles = "settings.scanHiddenFiles.v1";
inline constexpr std::string_view scanInsideMediaBundles = "settings.scanInsideMediaBundles.v1";
inline constexpr std::string_view includeProbableMatches = "settings.includeProbableMatches.v1";
inline constexpr std::string_view allowTaggedFiles = "settings.allowTaggedFiles.v1";
inline constexpr std::string_view allowBundleFiles = "settings.allowBundleFiles.v1";
inline constexpr std::string_view allowWholeFolderCleanup = "settings.allowWholeFolderCleanup.v1";
inline constexpr std::string_view confirmBeforeTrash = "settings.confirmBeforeTrash.v1";
inline constexpr std::string_view showSmartSelectReport = "settings.showSmartSelectReport.v1";
inline constexpr std::string_view incomingMonitorConsent = "settings.incomingMonitorConsent.v1";
inline constexpr std::string_view incomingMonitorEnabled = "settings.incomingMonitorEnabled.v1";
inline constexpr std::string_view incomingMonitorOnlyWhenCharging = "settings.incomingMonitorOnlyWhenCharging.v1";
inline constexpr std::string_view incomingMonitorTagDuplicates = "settings.incomingMonitorTagDuplicates.v1";
inline constexpr std::string_view incomingMonitorNotify = "settings.incomingMonitorNotify.v1";
inline constexpr std::string_view incomingMonitorPaused = "settings.incomingMonitorPaused.v1";
// Set once by the consent migration; not registered (absent means false).
inline constexpr std::string_view incomingMonitorConsentMigrationCompleted =
    "settings.incomingMonitorConsentMigrationCompleted.v1";
} // namespace settingsKeys

// All user settings read at once into one immutable value. The member initializers are the
// registered defaults. Missing or invalid stored values fall back to those defaults.
struct AppSettingsSnapshot {
    AppLanguage language = AppLanguage::system;
    ResultPrecision resultPrecision = ResultPrecision::allVisual;
    KeeperStrategy keeperStrategy = KeeperStrategy::smart;
    std::vector<std::string> preferredKeeperFolders;
    bool autoStartDroppedFolders = true;
    bool useFingerprintCache = true;
    bool scanHiddenFiles = false;
    bool scanInsideMediaBundles = true;
    // Kept so stored settings read and migrate as before; nothing acts on it: Smart Select never
    // selects a probable match.
    bool includeProbableMatches = true;
    bool allowTaggedFiles = false;
    bool allowBundleFiles = false;
    bool allowWholeFolderCleanup = true;
    bool confirmBeforeTrash = true;
    bool showSmartSelectReport = true;
    IncomingMonitorConsent incomingMonitorConsent = IncomingMonitorConsent::unknown;
    bool incomingMonitorEnabled = false;
    bool incomingMonitorOnlyWhenCharging = false;
    bool incomingMonitorTagDuplicates = true;
    bool incomingMonitorNotify = true;
    bool incomingMonitorPaused = false;

    // Runs the one-time consent migration and registers the defaults on `defaults` (its only
    // writes), then reads every setting. Callers pass SharedAppContainer::userDefaults(). Never fails.
    static AppSettingsSnapshot current(DefaultsSuite& defaults);
    // Registers the twenty defaults (registration defaults never overwrite stored values).
    static void registerDefaults(DefaultsSuite& defaults);

    // A leading tilde expanded ("~" or "~user"), then trailing "/" removed while at least two
    // characters remain: "/" stays "/", "/a//" gives "/a".
    static std::string normalizedFolderPath(std::string_view path);

    // The keeper strategy's policy applied to the preferred keeper folders.
    KeeperPolicy keeperPolicy() const;
    // The five monitor switches, as the application publishes them to the agent.
    IncomingMonitorSettings incomingMonitorSettings() const;

    bool operator==(const AppSettingsSnapshot&) const = default;
};

} // namespace veradon
