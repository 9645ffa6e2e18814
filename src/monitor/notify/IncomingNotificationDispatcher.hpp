#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingReviewRequest.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/runtime/AgentLoop.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// Announces the notification outbox one batch at a time: a single timer on the agent's loop fires
// when the next batch is due; the batch is then taken, posted and settled on a thread of its own
// (posting waits for the notification server), and the timer is armed again for the next batch or,
// after a failure, for a retry 30 seconds later. Its own database connection writes durably.
// `schedule` and `stop` run on the loop's thread.
class IncomingNotificationDispatcher {
public:
    // Posts one batch: its own unread events and the number of earlier unread ones it carries from
    // the notification it replaces; throws when the server refuses it.
    using Deliver = std::function<void(const std::vector<IncomingDuplicateEvent>& events, std::size_t carried,
                                       const IncomingReviewRequest& request)>;
    using ExistingIdentifiers = std::function<std::set<std::string>()>;
    using EnabledProvider = std::function<bool()>;

    // Throws when the database cannot be opened. Without an enabled provider, the notify switch of
    // the agent's configuration is read afresh on every question.
    IncomingNotificationDispatcher(AgentLoop& loop, const std::filesystem::path& databaseURL, Deliver deliver,
                                   ExistingIdentifiers existingIdentifiers, EnabledProvider enabled = {});
    ~IncomingNotificationDispatcher();
    IncomingNotificationDispatcher(const IncomingNotificationDispatcher&) = delete;
    IncomingNotificationDispatcher& operator=(const IncomingNotificationDispatcher&) = delete;

    // Records the authorization and, when allowed and nothing is armed, arms the timer for the next
    // due batch (no sooner than a pending retry).
    void schedule(bool authorized);
    // Cancels the timer and waits for a running batch; nothing is armed afterwards.
    void stop();

private:
    enum class RetryChange { none, clear, deferred };
    RetryChange sendReadyResults(bool authorized, const std::stop_token& stop);
    std::vector<IncomingDuplicateEvent> unreadEvents(const IncomingReviewRequest& request);
    void startRun();
    void finishRun(RetryChange change);

    AgentLoop& loop_;
    FingerprintStore store_;
    Deliver deliver_;
    ExistingIdentifiers existingIdentifiers_;
    EnabledProvider enabled_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<AgentLoop::TimerID> timer_;
    std::jthread run_;
    bool busy_ = false; // a timer is armed or a batch is on its way
    bool authorized_ = false;
    bool stopped_ = false;
    Date retryAt_ = Date::distantPast();
};

} // namespace veradon
