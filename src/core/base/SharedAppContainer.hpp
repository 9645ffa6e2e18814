#pragma once

#include <string_view>

#include "platform/files/FileURL.hpp"

namespace veradon {

class DefaultsSuite;

// The application-group container that the application and the monitor agent share: its
// application-support folder holds the database and the analysis and receipt files, and its defaults
// suite holds every setting.
//
// On this platform the container is $XDG_DATA_HOME/group.com.orvanta.Tessalin (see
// containerPaths::groupContainer), and the shared defaults suite is the JSON file
// "Library/Preferences/group.com.orvanta.Tessalin.json" inside it. The process's own ("standard")
// defaults are the JSON file $XDG_CONFIG_HOME/Tessalin/standard-defaults.json; they only serve the
// one-time copy of older settings.
//
// Threading: every member may be called from any thread.
class SharedAppContainer {
public:
    static constexpr std::string_view kApplicationGroupIdentifier = "group.com.orvanta.Tessalin";
    static constexpr std::string_view kMigrationKey = "sharedDefaultsMigration.v1";

    // <container>/Library/Application Support/Tessalin, created when missing. When the container
    // folder cannot be created, a log line says why and the folder is <data home>/Tessalin instead;
    // only that fallback's error is thrown (std::filesystem::filesystem_error). Not cached.
    static FileURL applicationSupportDirectory();

    // The shared defaults suite, created on first use (once per process). Its path is taken from the
    // environment at that moment.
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
