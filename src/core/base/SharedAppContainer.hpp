#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class DefaultsSuite;

// The container that the application and the monitor agent share, $XDG_DATA_HOME/veradon (by
// default ~/.local/share/veradon; see containerPaths::container): it holds the database
// "fingerprints.sqlite", the settings file "settings.json" (the shared defaults suite, every
// setting), the cleanup receipts and the last analysis. Caches are in $XDG_CACHE_HOME/veradon.
// The process's own ("standard") defaults are the JSON file $XDG_CONFIG_HOME/veradon/standard-defaults.json;
// they only serve the one-time copy of older settings.
//
// Threading: every member may be called from any thread.
class SharedAppContainer {
public:
    static constexpr std::string_view kSettingsFileName = "settings.json";
    static constexpr std::string_view kMigrationKey = "sharedDefaultsMigration.v1";

    // The program's folders and everything in them are for this user alone (privateFolder): made
    // 0700 where missing, and closed to others where an earlier version left them open.

    // The container folder, created when missing; throws std::filesystem::filesystem_error (after a
    // log line saying why) when it cannot be created. Not cached.
    static FileURL applicationSupportDirectory();

    // A folder the program keeps its files in that it cannot use, and why.
    struct UnusableFolder {
        std::filesystem::path folder;
        std::error_code error;
    };
    // Makes the program's folders where missing, the container, the caches and the preferences, in
    // this order; the first that cannot be made, is no folder or cannot be written to, else none.
    static std::optional<UnusableFolder> unusableFolder();

    // The shared defaults suite (<container>/settings.json), created on first use (once per
    // process). Its path is taken from the environment at that moment.
    static DefaultsSuite& userDefaults();
    // The process's standard defaults, created on first use (once per process).
    static DefaultsSuite& standardDefaults();

    // Copies the older unshared settings into the shared suite once; never fails.
    static void migrateLegacyDefaultsIfNeeded();
    // The same copy between the given suites: when `shared` does not hold true for
    // "sharedDefaultsMigration.v1", every legacy key that `shared` does not store and `standard`
    // does is copied, then the flag is set. Keys already stored in `shared` keep their value.
    static void migrateLegacyDefaults(DefaultsSuite& shared, const DefaultsSuite& standard);
};

} // namespace veradon
