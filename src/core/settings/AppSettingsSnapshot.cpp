/*
 * Turns the stored defaults into one settings value, and derives from it the keeper policy and the
 * monitor switches. A read first settles the monitor consent, then registers defaults, then fills
 * a fresh snapshot field by field. Boolean settings go through one table that serves both
 * registration and reading, while enum and folder settings are handled singly. The field
 * initializers of a default-constructed snapshot supply the registered values, so a default is
 * changed there.
 */
#include "core/settings/AppSettingsSnapshot.hpp"

#include <algorithm>
#include <array>

#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {
namespace {

// The Boolean settings: key, field and registered default (the field's initializer).
struct FlagSetting {
    std::string_view key;
    bool AppSettingsSnapshot::*field;
};

// A Boolean setting needs a row here to be registered and read; the array size must grow with it,
// since a missing row would leave a null member pointer that both loops would use.
constexpr std::array<FlagSetting, 15> kFlagSettings{{
    {settingsKeys::autoStartDroppedFolders, &AppSettingsSnapshot::autoStartDroppedFolders},
    {settingsKeys::useFingerprintCache, &AppSettingsSnapshot::useFingerprintCache},
    {settingsKeys::scanHiddenFiles, &AppSettingsSnapshot::scanHiddenFiles},
    {settingsKeys::scanInsideMediaBundles, &AppSettingsSnapshot::scanInsideMediaBundles},
    {settingsKeys::includeProbableMatches, &AppSettingsSnapshot::includeProbableMatches},
    {settingsKeys::allowTaggedFiles, &AppSettingsSnapshot::allowTaggedFiles},
    {settingsKeys::allowBundleFiles, &AppSettingsSnapshot::allowBundleFiles},
    {settingsKeys::allowWholeFolderCleanup, &AppSettingsSnapshot::allowWholeFolderCleanup},
    {settingsKeys::confirmBeforeTrash, &AppSettingsSnapshot::confirmBeforeTrash},
    {settingsKeys::showSmartSelectReport, &AppSettingsSnapshot::showSmartSelectReport},
    {settingsKeys::incomingMonitorEnabled, &AppSettingsSnapshot::incomingMonitorEnabled},
    {settingsKeys::incomingMonitorOnlyWhenCharging, &AppSettingsSnapshot::incomingMonitorOnlyWhenCharging},
    {settingsKeys::incomingMonitorTagDuplicates, &AppSettingsSnapshot::incomingMonitorTagDuplicates},
    {settingsKeys::incomingMonitorNotify, &AppSettingsSnapshot::incomingMonitorNotify},
    {settingsKeys::incomingMonitorPaused, &AppSettingsSnapshot::incomingMonitorPaused},
}};

constexpr std::string_view kGranted = "granted";

// Runs once per defaults suite: unless consent was granted, consent becomes "unknown" and the
// monitor is switched off; then the migration is marked done.
void migrateIncomingMonitorConsentIfNeeded(DefaultsSuite& defaults) {
    if (defaults.boolean(settingsKeys::incomingMonitorConsentMigrationCompleted)) return;
    // Missing consent compares unequal to the text too, so it is treated like any value other than
    // "granted".
    if (defaults.string(settingsKeys::incomingMonitorConsent) != kGranted) {
        defaults.set(settingsKeys::incomingMonitorConsent, rawValue(IncomingMonitorConsent::unknown));
        defaults.set(settingsKeys::incomingMonitorEnabled, false);
    }
    // Written last, and also when consent was already granted: a run cut short before this line
    // simply repeats the same writes next time.
    defaults.set(settingsKeys::incomingMonitorConsentMigrationCompleted, true);
}

// Normalized paths, empty results and later duplicates dropped, in first-seen order.
std::vector<std::string> normalizedPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    for (const auto& path : paths) {
        std::string normalized = AppSettingsSnapshot::normalizedFolderPath(path);
        // The order must survive because the list later becomes a folder priority: "/b/", "/a",
        // "/b" gives "/b", "/a". That is why duplicates are searched for in the result instead of
        // being sorted away.
        if (normalized.empty() || std::find(result.begin(), result.end(), normalized) != result.end()) continue;
        result.push_back(std::move(normalized));
    }
    return result;
}

// Falls back in two steps: a missing value returns at once, and a text that `parse` does not know
// gives an empty optional. A stored keeper strategy "biggest" therefore reads as smart.
template <typename Enum, typename Parse>
Enum parsedOr(const DefaultsSuite& defaults, std::string_view key, Parse parse, Enum fallback) {
    const auto text = defaults.string(key);
    if (!text) return fallback;
    return parse(*text).value_or(fallback);
}

} // namespace

void AppSettingsSnapshot::registerDefaults(DefaultsSuite& defaults) {
    const AppSettingsSnapshot initial;
    Json registered = {
        {std::string(settingsKeys::language), rawValue(initial.language)},
        {std::string(settingsKeys::resultPrecision), rawValue(initial.resultPrecision)},
        {std::string(settingsKeys::keeperStrategy), rawValue(initial.keeperStrategy)},
        {std::string(settingsKeys::preferredKeeperFolders), Json::array()},
        {std::string(settingsKeys::incomingMonitorConsent), rawValue(initial.incomingMonitorConsent)},
    };
    // `flag.field` is a pointer to member, so this reads the initializer value of that field from
    // `initial`.
    for (const auto& flag : kFlagSettings) registered[std::string(flag.key)] = initial.*flag.field;
    defaults.registerDefaults(registered);
}

AppSettingsSnapshot AppSettingsSnapshot::current(DefaultsSuite& defaults) {
    migrateIncomingMonitorConsentIfNeeded(defaults);
    // Must come before the flags are read: an absent Boolean reads as false, so without
    // registration useFingerprintCache, whose default is true, would come out as off.
    registerDefaults(defaults);

    AppSettingsSnapshot snapshot;
    // Only the exact text "granted" counts as consent; anything else reads as unknown.
    snapshot.incomingMonitorConsent = defaults.string(settingsKeys::incomingMonitorConsent) == kGranted
                                          ? IncomingMonitorConsent::granted
                                          : IncomingMonitorConsent::unknown;
    snapshot.language = parsedOr(defaults, settingsKeys::language, parseAppLanguage, AppLanguage::system);
    snapshot.resultPrecision =
        parsedOr(defaults, settingsKeys::resultPrecision, parse<ResultPrecision>, ResultPrecision::allVisual);
    snapshot.keeperStrategy = parsedOr(defaults, settingsKeys::keeperStrategy, parse<KeeperStrategy>, KeeperStrategy::smart);
    snapshot.preferredKeeperFolders =
        normalizedPaths(defaults.stringList(settingsKeys::preferredKeeperFolders).value_or(std::vector<std::string>{}));
    for (const auto& flag : kFlagSettings) snapshot.*flag.field = defaults.boolean(flag.key);
    // The monitor runs only with the user's consent, whatever is stored.
    if (snapshot.incomingMonitorConsent != IncomingMonitorConsent::granted) snapshot.incomingMonitorEnabled = false;
    return snapshot;
}

std::string AppSettingsSnapshot::normalizedFolderPath(std::string_view path) {
    return containerPaths::normalizedPath(path);
}

KeeperPolicy AppSettingsSnapshot::keeperPolicy() const {
    // The qualification is needed: inside this member the plain name would find the member itself
    // and not the free function.
    return veradon::keeperPolicy(keeperStrategy, preferredKeeperFolders);
}

IncomingMonitorSettings AppSettingsSnapshot::incomingMonitorSettings() const {
    // The values are matched by position, and all five are Booleans, so a swapped pair would
    // compile without an error. Keep this order equal to that of the fields in
    // IncomingMonitorSettings.
    return IncomingMonitorSettings{incomingMonitorEnabled, incomingMonitorOnlyWhenCharging, incomingMonitorTagDuplicates,
                                   incomingMonitorNotify, incomingMonitorPaused};
}

} // namespace veradon
