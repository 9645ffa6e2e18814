/*
 * Hands folders and files over to the desktop through two stateless functions: opening starts
 * xdg-open on a file URL, while revealing asks the file manager over the session bus from a
 * detached thread and falls back to opening the parent folder when that throws.
 */
#include "platform/desktop/FileManager.hpp"

#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/files/FileURL.hpp"
#include "platform/log/Log.hpp"
#include "platform/process/DetachedLaunch.hpp"

namespace veradon::file_manager {

void openFolder(const std::string& folderPath) {
    try {
        launchDetached("/usr/bin/xdg-open", {FileURL(folderPath, true).absoluteString()});
    } catch (const std::exception& e) {
        Log::error("desktop", "Could not open the folder " + folderPath + ": " + e.what());
    }
}

void revealItem(const std::string& filePath) {
    // The thread outlives this call, so the lambda keeps its own copy of the path and shares
    // ownership of the activity, which lives until the lambda is destroyed.
    std::thread([activity = std::make_shared<BackgroundActivity>(), filePath] {
        try {
            auto connection = sdbus::createSessionBusConnection();
            auto proxy = sdbus::createProxy(*connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1");
            const std::vector<std::string> uris = {FileURL(filePath).absoluteString()};
            proxy->callMethod("ShowItems")
                .onInterface("org.freedesktop.FileManager1")
                .withTimeout(std::chrono::seconds(5))
                .withArguments(uris, std::string());
        } catch (const std::exception&) {
            openFolder(FileURL(filePath).deletingLastPathComponent().path());
        }
    }).detach();
}

} // namespace veradon::file_manager
