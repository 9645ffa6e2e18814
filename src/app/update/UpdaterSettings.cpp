/*
 * Loads and saves the updater's preferences as a small JSON file. Loading falls back to defaults
 * when the file cannot be read or parsed, and content found unusable is first renamed out of the
 * way. Saving writes the whole object anew, so keys this code does not know are dropped.
 */
#include "app/update/UpdaterSettings.hpp"


#include "platform/base/Json.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/DurableFile.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/paths/PrivateFolder.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

std::filesystem::path UpdaterSettings::defaultFile() { return containerPaths::preferencesDirectory() / "updater.json"; }

UpdaterSettings UpdaterSettings::load(const std::filesystem::path& file) {
    // A failed rename is ignored, so the caller still gets defaults; a successful one replaces an
    // earlier ".corrupt" file.
    const auto setAside = [&file](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::rename(file, file.string() + ".corrupt", ignored);
        Log::error("SoftwareUpdates", "Update settings were unreadable and have been set aside: " + reason);
        return UpdaterSettings{};
    };
    std::string text;
    try {
        text = ReadableFile::contents(file, DefaultsSuite::kMaximumFileSize, ReadableFile::Links::refuse);
    } catch (const FileError& error) {
        // Only an unsuitable file is moved; after other read errors, it stays in place and
        // defaults serve for this load.
        return error.isUnsuitable() ? setAside(error.what()) : UpdaterSettings{};
    }
    try {
        const Json object = json::parse(text);
        if (!object.is_object()) throw json::JsonError("not an object");
        UpdaterSettings settings;
        settings.automaticallyChecks = json::optionalBool(object, "automaticallyChecks").value_or(false);
        settings.automaticallyDownloads = json::optionalBool(object, "automaticallyDownloads").value_or(false);
        settings.lastCheckDate = json::optionalDate(object, "lastCheckDate");
        return settings;
    } catch (const json::JsonError& error) {
        return setAside(error.what());
    }
}

void UpdaterSettings::save(const std::filesystem::path& file) const {
    Json object = Json::object();
    object["automaticallyChecks"] = automaticallyChecks;
    object["automaticallyDownloads"] = automaticallyDownloads;
    // Without a date the key is omitted, which loads back as no date.
    if (lastCheckDate) object["lastCheckDate"] = json::date(*lastCheckDate);
    // The folder must exist before the replacement file can be written; mode 0600 limits that file
    // to its owner.
    privateFolder::make(file.parent_path());
    replaceFileDurably(file, json::dump(object, 2) + "\n", 0600);
}

} // namespace veradon
