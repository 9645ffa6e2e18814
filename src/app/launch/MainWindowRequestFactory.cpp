/*
 * Decides what each new main window presents: the launch's review, the last analysis or neither.
 * One flag, shared by creating and registering requests, lets makeRequest() ask for a restore at
 * most once. A window bound here trades its request for a plain one when its review ends.
 */
#include "app/launch/MainWindowRequestFactory.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

MainWindowRequestFactory::MainWindowRequestFactory(std::vector<std::string> launchArguments)
    : launchArguments_(std::move(launchArguments)) {}

std::optional<std::string> MainWindowRequestFactory::reviewArgument(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument.starts_with(kReviewArgumentPrefix)) return argument.substr(kReviewArgumentPrefix.size());
    }
    return std::nullopt;
}

MainWindowRequest MainWindowRequestFactory::makeRequest() {
    if (const auto text = reviewArgument(launchArguments_)) {
        const auto id = Uuid::parse(*text);
        // The review window also uses up the restore, so later windows open plain. A malformed
        // UUID falls through to an ordinary request.
        if (id && !didCreateRestoreWindow_) {
            didCreateRestoreWindow_ = true;
            return MainWindowRequest{*id, false, *id};
        }
    }
    MainWindowRequest request{Uuid::random(), !didCreateRestoreWindow_, std::nullopt};
    didCreateRestoreWindow_ = true;
    return request;
}

void MainWindowRequestFactory::registerRequest(const MainWindowRequest& request) {
    // A restoring request made elsewhere counts too, so makeRequest() will not hand out a second
    // one.
    if (request.restoresLastAnalysis) didCreateRestoreWindow_ = true;
}

void MainWindowRequestFactory::bindWindowIdentity(std::function<MainWindowRequest()> currentRequest,
                                                  std::function<void(MainWindowRequest)> replaceRequest,
                                                  ScanViewModel& model) {
    model.onIncomingReviewEnded = [currentRequest = std::move(currentRequest), replaceRequest = std::move(replaceRequest)] {
        // The request is read when the review ends, not when bound, so a window without a review
        // by then keeps its identity.
        if (!currentRequest().incomingReviewID) return;
        replaceRequest(MainWindowRequest{Uuid::random(), false, std::nullopt});
    };
}

} // namespace veradon
