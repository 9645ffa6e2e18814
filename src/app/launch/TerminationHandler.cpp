/*
 * Puts each quit request to the decision function and quits when it agrees, while one shared flag
 * keeps further requests from asking again during a wait.
 */
#include "app/launch/TerminationHandler.hpp"

namespace veradon {

TerminationHandler::TerminationHandler(Decide decide, std::function<void()> quit)
    : decide_(std::move(decide)), quit_(std::move(quit)) {}

TerminationHandler::Reply TerminationHandler::requestQuit() {
    if (*waiting_) return Reply::terminateLater;
    // The answer may arrive after this handler is gone, so it holds the flag weakly and then does
    // nothing.
    std::weak_ptr<bool> waiting = waiting_;
    const auto quit = quit_;
    *waiting_ = true;
    // The flag is already set here, so an answer given during the call itself can clear it.
    const Reply reply = decide_([waiting, quit](bool terminate) {
        const auto flag = waiting.lock();
        if (!flag) return;
        *flag = false;
        if (terminate) quit();
    });
    if (reply != Reply::terminateLater) *waiting_ = false;
    if (reply == Reply::terminateNow) quit_();
    return reply;
}

void TerminationHandler::quitWithoutWaiting() { quit_(); }

} // namespace veradon
