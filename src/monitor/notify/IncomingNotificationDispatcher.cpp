/*
 * Delivers notifications about unread duplicate arrivals, one batch at a time, from a queue kept
 * in the store. Scheduling arms one timer on the agent loop for the next due date; when it fires,
 * a worker thread sends the batch and posts the outcome back to the loop, which sets the retry
 * time and schedules again. The busy flag spans all of this, so timers and runs do not overlap.
 * The store notes an attempt before delivery and clears or completes it afterwards, which keeps an
 * interrupted one from being sent twice. Scheduling and stopping take no lock and belong on the
 * loop's thread.
 */
#include "monitor/notify/IncomingNotificationDispatcher.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/base/ErrorDescription.hpp"
#include "monitor/notify/IncomingNotificationService.hpp"
#include "monitor/runtime/MonitorRuntime.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/log/Log.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "IncomingNotifications";
constexpr double kRetryDelay = 30;

} // namespace

IncomingNotificationDispatcher::IncomingNotificationDispatcher(AgentLoop& loop, const std::filesystem::path& databaseURL,
                                                               Deliver deliver, ExistingIdentifiers existingIdentifiers,
                                                               EnabledProvider enabled)
    : loop_(loop), store_(databaseURL), deliver_(std::move(deliver)),
      existingIdentifiers_(std::move(existingIdentifiers)), enabled_(std::move(enabled)) {
    store_.useDurableNotificationWrites();
    // The default reads the configuration at each call, so a changed setting takes effect without
    // a new dispatcher. A provider passed in is called from the loop and from the worker thread,
    // and must cope with both.
    if (!enabled_) {
        enabled_ = [this] { return MonitorRuntime::currentConfiguration(store_).incomingMonitorNotify; };
    }
}

IncomingNotificationDispatcher::~IncomingNotificationDispatcher() {
    // The worker is joined before the flag turns false. An outcome it has already posted then
    // finds the flag false or gone and does not touch the destroyed object.
    stop();
    *alive_ = false;
}

void IncomingNotificationDispatcher::schedule(bool authorized) {
    // Stored even when the call returns early, because finishRun schedules again with the latest
    // value. A call made while busy is therefore not lost.
    authorized_ = authorized;
    if (stopped_ || busy_ || !authorized_ || !enabled_()) return;
    std::optional<Date> due;
    try {
        due = store_.nextNotificationDate();
    } catch (const std::exception&) {
        return; // tried again at the next schedule
    }
    if (!due) return;
    // The later of the two dates counts: a batch due 10 seconds ago with a retry time 20 seconds
    // ahead waits 20 seconds. If both have passed, the delay is 0.
    const Date fireAt = std::max(retryAt_, *due);
    const double delay = std::max(0.0, fireAt.secondsSince(Date::now()));
    busy_ = true;
    timer_ = loop_.scheduleAfter(std::chrono::duration_cast<AgentLoop::Clock::duration>(std::chrono::duration<double>(delay)),
                                 [this] {
                                     // Reset first, so that stop does not cancel a timer that has
                                     // already fired.
                                     timer_.reset();
                                     startRun();
                                 });
}

// Blocks until a running delivery returns, since the worker looks at the stop request only between
// its steps. Clearing the busy flag does not allow a restart, because the stopped flag stays set.
void IncomingNotificationDispatcher::stop() {
    stopped_ = true;
    if (timer_) loop_.cancel(*timer_);
    timer_.reset();
    if (run_.joinable()) {
        run_.request_stop();
        run_.join();
    }
    busy_ = false;
}

void IncomingNotificationDispatcher::startRun() {
    if (run_.joinable()) run_.join(); // the previous run has posted its end already
    const bool authorized = authorized_;
    std::weak_ptr<bool> alive = alive_;
    run_ = std::jthread([this, authorized, alive](std::stop_token stop) {
        const RetryChange change = sendReadyResults(authorized, stop);
        loop_.post([this, alive, change] {
            if (const auto living = alive.lock(); living && *living) finishRun(change);
        });
    });
}

// A result of none leaves the retry time as it was. The busy flag must fall before the call to
// schedule, which would otherwise return at once.
void IncomingNotificationDispatcher::finishRun(RetryChange change) {
    if (change == RetryChange::clear) retryAt_ = Date::distantPast();
    if (change == RetryChange::deferred) retryAt_ = Date::now().addingSeconds(kRetryDelay);
    busy_ = false;
    schedule(authorized_);
}

std::vector<IncomingDuplicateEvent> IncomingNotificationDispatcher::unreadEvents(const IncomingReviewRequest& request) {
    std::vector<IncomingDuplicateEvent> unread;
    for (auto& event : store_.incomingReviewEvents(request)) {
        if (event.reviewState == IncomingReviewState::unread) unread.push_back(std::move(event));
    }
    return unread;
}

IncomingNotificationDispatcher::RetryChange IncomingNotificationDispatcher::sendReadyResults(bool authorized,
                                                                                           const std::stop_token& stop) {
    // Asked again here because the setting may have changed while the timer was running.
    if (!authorized || !enabled_()) return RetryChange::none;
    if (stop.stop_requested()) return RetryChange::none;
    try {
        const auto request = store_.prepareNotificationBatch();
        if (!request) return RetryChange::none;
        auto unread = unreadEvents(*request);
        std::size_t carried = 0;
        const auto submitted = [&] {
            Log::info(kLogCategory, "Notification batch submitted: " +
                                        numbers::decimal(static_cast<std::int64_t>(unread.size() + carried)) +
                                        " confirmed arrivals");
        };
        // All arrivals of the batch were reviewed in the meantime, so it is closed without showing
        // anything.
        if (unread.empty()) {
            store_.markNotificationDelivered(*request);
            submitted();
            return RetryChange::clear;
        }
        const auto existing = existingIdentifiers_();
        if (stop.stop_requested()) return RetryChange::none;
        // The notification is already there and only its record is missing, so the batch is marked
        // without a second delivery.
        if (existing.contains(IncomingNotificationService::identifier(*request))) {
            store_.markNotificationDelivered(*request);
            return RetryChange::clear;
        }
        // This batch's notification takes the place of the one on screen: it counts and opens
        // that one's arrivals still unreviewed too (counted, not read: a large arrival has many).
        for (const auto& identifier : existing) {
            if (const auto shown = IncomingNotificationService::request(identifier)) {
                carried += store_.carryUnreadIntoNotificationBatch(*shown, *request);
            }
        }
        // A refusal to begin means that an earlier attempt was left open and may have been shown.
        // It is counted as delivered, which risks a lost notification rather than a repeated one.
        if (!store_.beginNotificationAttempt(*request)) {
            store_.markNotificationDelivered(*request);
            Log::info(kLogCategory, "Interrupted notification attempt reconciled without resubmission");
            return RetryChange::clear;
        }
        const double started = ProcessInfo::uptime();
        try {
            deliver_(unread, carried, *request);
        } catch (...) {
            // Refused: the batch may be tried again (a failure to clear takes the refusal's place).
            const auto refusal = std::current_exception();
            store_.clearRejectedNotificationAttempt(*request);
            std::rethrow_exception(refusal);
        }
        // The earliest creation time is used, so the logged delay is that of the longest wait:
        // arrivals confirmed 5 and 2 seconds ago give about 5000 ms.
        Date confirmed = Date::now();
        for (const auto& event : unread) confirmed = std::min(confirmed, event.createdAt);
        Log::info(kLogCategory,
                  "Native notification requested: confirmed_to_request_ms=" +
                      numbers::fixedDecimal(Date::now().secondsSince(confirmed) * 1000.0, 6) +
                      " submission_ms=" + numbers::fixedDecimal((ProcessInfo::uptime() - started) * 1000.0, 6));
        // If this write fails, the run is deferred with the attempt still noted, and the checks
        // above settle the batch on the next run.
        store_.markNotificationDelivered(*request);
        submitted();
        return RetryChange::clear;
    } catch (...) {
        Log::error(kLogCategory, "Notification delivery deferred: " + describeError(std::current_exception()));
        return RetryChange::deferred;
    }
}

} // namespace veradon
