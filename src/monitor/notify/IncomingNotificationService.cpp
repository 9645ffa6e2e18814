/*
 * Posts confirmed duplicates to the desktop and turns a click back into the review it belongs to.
 * `deliver` filters a batch, picks the notification to replace and records the new server id in
 * `shown_`; the two callbacks registered by `listen` look ids up there and drop them once closed.
 * `mutex_` guards that map and is held just for access to it, not while a notification is posted
 * or the click handler runs.
 */
#include "monitor/notify/IncomingNotificationService.hpp"

#include <algorithm>

#include "core/base/Localization.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "IncomingNotifications";

// One exact or same decision is enough, whatever the event's other decisions are; an event without
// decisions is not confirmed.
bool isConfirmed(const IncomingDuplicateEvent& event) {
    return std::any_of(event.decisions.begin(), event.decisions.end(), [](const MatchDecision& decision) {
        return decision.kind == MatchKind::exact || decision.kind == MatchKind::same;
    });
}

} // namespace

IncomingNotificationService::IncomingNotificationService(DesktopNotifications& center) : center_(center) {}

void IncomingNotificationService::listen(ReviewHandler onReview) {
    center_.listen(
        [this, onReview](std::uint32_t id, const std::string&) {
            // The request is copied out under the lock and the handler called after it is
            // released: `mutex_` is not recursive, so a handler that asked for
            // `existingIdentifiers` would otherwise deadlock.
            std::optional<IncomingReviewRequest> request;
            {
                std::lock_guard lock(mutex_);
                if (const auto it = shown_.find(id); it != shown_.end()) request = it->second;
            }
            if (!request) {
                // Ours on the server, but replaced by one with a new id since: nothing to open.
                Log::info(kLogCategory, "Click on notification " + std::to_string(id) +
                                            " ignored: it no longer names a batch");
                return;
            }
            onReview(request->id);
        },
        [this](std::uint32_t id) {
            std::lock_guard lock(mutex_);
            shown_.erase(id);
        });
}

std::string IncomingNotificationService::identifier(const IncomingReviewRequest& request) {
    return "incoming-" + request.id.text();
}

std::optional<IncomingReviewRequest> IncomingNotificationService::request(const std::string& identifier) {
    constexpr std::string_view prefix = "incoming-";
    // `rfind` from position 0 can match at the very start alone, so "x-incoming-…" is turned down
    // without searching the whole text.
    if (identifier.rfind(prefix, 0) != 0) return std::nullopt;
    const auto uuid = Uuid::parse(identifier.substr(prefix.size()));
    if (!uuid) return std::nullopt;
    return IncomingReviewRequest(*uuid);
}

std::set<std::string> IncomingNotificationService::existingIdentifiers() {
    std::lock_guard lock(mutex_);
    std::set<std::string> identifiers;
    for (const auto& [id, request] : shown_) identifiers.insert(identifier(request));
    return identifiers;
}

std::string IncomingNotificationService::title(std::size_t confirmedCount) {
    if (confirmedCount == 1) return L10n::tr("Duplicate video found");
    return L10n::plural("%d duplicate video found", "%d duplicate videos found", static_cast<std::int64_t>(confirmedCount));
}

std::string IncomingNotificationService::body(const IncomingDuplicateEvent& lastConfirmed) {
    return L10n::tr("Open Veradon to review the copies.") + " " + lastConfirmed.newAsset.displayName();
}

void IncomingNotificationService::deliver(const std::vector<IncomingDuplicateEvent>& events,
                                          const IncomingReviewRequest& request, std::size_t carried) {
    std::vector<const IncomingDuplicateEvent*> confirmed;
    for (const auto& event : events) {
        if (isConfirmed(event)) confirmed.push_back(&event);
    }
    if (confirmed.empty()) return;
    DesktopNotifications::Notification notification;
    // Carried events raise the count without being listed: 2 confirmed and 3 carried give a title
    // for 5, while the body names the last confirmed event of this batch.
    notification.summary = title(confirmed.size() + carried);
    notification.body = body(*confirmed.back());
    notification.actions = {{"default", L10n::tr("Review Duplicates")}};
    {
        std::lock_guard lock(mutex_);
        if (!shown_.empty()) notification.replacesID = shown_.begin()->first;
    }
    // Recorded before the center hands a click on the new id to the listener.
    center_.post(notification, [&](std::uint32_t id) {
        std::lock_guard lock(mutex_);
        // The replaced one is off the screen, whether the server kept its id or gave a new one.
        shown_.erase(notification.replacesID);
        // Stored after the erase, since the server may keep the id: with 7 replaced by 7, the
        // opposite order would delete the entry just written.
        shown_[id] = request;
    });
}

} // namespace veradon
