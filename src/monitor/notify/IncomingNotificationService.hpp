#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingReviewRequest.hpp"
#include "platform/notify/DesktopNotifications.hpp"

namespace veradon {

// The agent's notifications on the desktop's notification server: one per batch of confirmed
// incoming duplicates, named "incoming-" plus the batch's UUID. They form one thread: a batch's
// notification takes the place of the one still on screen (the server's replaces_id), so a large
// arrival shows one notification, not hundreds. The server cannot list what it shows, so the service
// remembers what it posted until the server reports it closed; a click on one of them reports the
// batch's review. Thread-safe.
class IncomingNotificationService {
public:
    using ReviewHandler = std::function<void(const Uuid& review)>;

    explicit IncomingNotificationService(DesktopNotifications& center);

    // Reports clicks (any action) on our notifications; the handler runs on the center's thread. A
    // click on one that no longer names a batch is logged and ignored.
    void listen(ReviewHandler onReview);

    // "incoming-" followed by the review's UUID text, and back.
    static std::string identifier(const IncomingReviewRequest& request);
    static std::optional<IncomingReviewRequest> request(const std::string& identifier);
    // Identifiers of our notifications still shown.
    std::set<std::string> existingIdentifiers();
    // Posts the batch's notification in place of the one on screen: nothing when no event is
    // confirmed (exact or same). The title counts the confirmed events and the `carried` earlier
    // unread ones. Throws DesktopNotifications::PostError when the server refuses it.
    void deliver(const std::vector<IncomingDuplicateEvent>& events, const IncomingReviewRequest& request,
                 std::size_t carried = 0);

    // Title and body of a batch's notification, from its confirmed events (at least one).
    static std::string title(std::size_t confirmedCount);
    static std::string body(const IncomingDuplicateEvent& lastConfirmed);

private:
    DesktopNotifications& center_;
    std::mutex mutex_;
    std::map<std::uint32_t, IncomingReviewRequest> shown_; // server id -> batch; one at most
};

} // namespace veradon
