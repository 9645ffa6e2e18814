/*
 * Shows items and folders by trying two routes in order: a bus call to the desktop's file manager,
 * then xdg-open found on PATH. Each step returns a bool, so the second route runs only when the
 * first gave false, and the final result tells the caller whether either worked. The object keeps
 * nothing between calls except its two time limits.
 */
#include "platform/desktop/FreedesktopFileManager.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/files/paths/FileURL.hpp"
#include "platform/log/Log.hpp"
#include "platform/process/DetachedLaunch.hpp"

namespace veradon {
namespace {

constexpr std::string_view kCategory = "Desktop";

std::string fileURI(const std::filesystem::path& path, bool isDirectory) {
    return FileURL::fromPath(path, isDirectory).absoluteString();
}

// The first executable regular file of that name in a PATH folder; empty entries (the working
// folder) and relative folders are passed over.
std::optional<std::filesystem::path> findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        // With PATH "/usr/bin::bin:/bin" the loop sees "/usr/bin", "", "bin" and "/bin", and tests
        // only the first and last. Without a colon, substr takes all that is left and the emptied
        // `rest` ends the loop.
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // With an error code, a folder that is missing or unreadable counts as no match instead of
        // throwing and ending the search.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

} // namespace

FreedesktopFileManager::FreedesktopFileManager(std::chrono::milliseconds callTimeout,
                                               std::chrono::milliseconds openerPatience)
    : callTimeout_(callTimeout), openerPatience_(openerPatience) {}

bool FreedesktopFileManager::showItem(const std::filesystem::path& item) {
    if (callFileManager("ShowItems", fileURI(item, false))) return true;
    return openWithOpener(fileURI(item.parent_path(), true));
}

bool FreedesktopFileManager::showFolder(const std::filesystem::path& folder) {
    const std::string uri = fileURI(folder, true);
    if (callFileManager("ShowFolders", uri)) return true;
    return openWithOpener(uri);
}

bool FreedesktopFileManager::callFileManager(const std::string& method, const std::string& uri) const {
    try {
        auto connection = sdbus::createSessionBusConnection();
        auto proxy = sdbus::createProxy(*connection, kServiceName, kObjectPath);
        auto call = proxy->createMethodCall(kInterface, method);
        // The two values must stay in this order and of these types, an array of strings and then
        // a string, because they form the signature of the D-Bus call.
        call << std::vector<std::string>{uri} << std::string(); // no startup notification id
        proxy->callMethod(call, callTimeout_);
        return true;
    } catch (const sdbus::Error& error) {
        // Logged as information only, since the caller still has xdg-open to try.
        Log::info(kCategory, "The file manager did not answer " + method + ": " + error.getMessage());
        return false;
    }
}

bool FreedesktopFileManager::openWithOpener(const std::string& uri) const {
    const auto opener = findOnPath("xdg-open");
    if (!opener) {
        Log::error(kCategory, "Neither a file manager nor xdg-open is available to open " + uri);
        return false;
    }
    std::optional<int> ended;
    try {
        ended = launchDetachedAwaitingExit(*opener, {uri}, openerPatience_);
    } catch (const std::system_error& error) {
        Log::error(kCategory, std::string("xdg-open could not be started: ") + error.what());
        return false;
    }
    // Only a known nonzero status is a failure; 0 and an empty `ended` both count as shown.
    if (ended && *ended != 0) {
        Log::error(kCategory, "xdg-open could not open " + uri + " (exit status " + std::to_string(*ended) + ")");
        return false;
    }
    return true;
}

} // namespace veradon
