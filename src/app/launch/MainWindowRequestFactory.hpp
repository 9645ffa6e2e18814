#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/launch/MainWindowRequest.hpp"

namespace veradon {

class ScanViewModel;

// Decides what a new main window shows: the first window of the process restores the last completed
// analysis, or shows the review that this process's own launch argument
// "--tessalin-incoming-review=<UUID>" names; every later window starts empty. One per process.
//
// Threading: main thread only.
class MainWindowRequestFactory {
public:
    static constexpr std::string_view kReviewArgumentPrefix = "--tessalin-incoming-review=";

    // `launchArguments`: this process's own arguments (never arguments forwarded by a second launch).
    explicit MainWindowRequestFactory(std::vector<std::string> launchArguments);

    bool didCreateRestoreWindow() const { return didCreateRestoreWindow_; }

    // The value of a main window that opens without one (at launch, or a new window of the user's).
    MainWindowRequest makeRequest();
    // Every main window registers its value while it is built; one that restores the analysis keeps
    // later windows from restoring it again.
    void registerRequest(const MainWindowRequest& request);
    // When the model's review ends, a window that was opened for a review gets a fresh identity (and
    // no review), so a later request for the same review opens a new window.
    static void bindWindowIdentity(std::function<MainWindowRequest()> currentRequest,
                                   std::function<void(MainWindowRequest)> replaceRequest, ScanViewModel& model);

    // The text after the prefix of the first argument that has it; later ones are never looked at.
    static std::optional<std::string> reviewArgument(const std::vector<std::string>& arguments);

private:
    std::vector<std::string> launchArguments_;
    bool didCreateRestoreWindow_ = false;
};

} // namespace veradon
