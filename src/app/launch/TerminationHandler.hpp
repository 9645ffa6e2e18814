#pragma once

#include <functional>
#include <memory>

#include "app/update/SoftwareUpdateManager.hpp"

namespace veradon {

// The one way the application quits. A quit the user asks for (the Quit item, or closing the last
// visible window) asks the update side first: quit at once, refuse (work runs while an update waits
// to be installed), or wait for its answer while the agent stops and the update installs; further
// requests are ignored while an answer is awaited. A session end or a termination signal quits at
// once and never waits on an update.
//
// Threading: main thread only; the deferred answer arrives on the main thread.
class TerminationHandler {
public:
    using Reply = SoftwareUpdateManager::TerminationReply;
    // The update side's answer to a quit (SoftwareUpdateManager::applicationShouldTerminate).
    using Decide = std::function<Reply(std::function<void(bool terminate)> answer)>;

    TerminationHandler(Decide decide, std::function<void()> quit);

    // The update side's reply; the application has quit on terminateNow and waits on terminateLater.
    Reply requestQuit();
    void quitWithoutWaiting();
    bool isWaiting() const { return *waiting_; }

private:
    Decide decide_;
    std::function<void()> quit_;
    std::shared_ptr<bool> waiting_ = std::make_shared<bool>(false);
};

} // namespace veradon
