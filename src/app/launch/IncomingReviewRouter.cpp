/*
 * Hands requests over through a single slot, signalling each arrival but not the removal.
 */
#include "app/launch/IncomingReviewRouter.hpp"

namespace veradon {

void IncomingReviewRouter::enqueue(const IncomingReviewRequest& request) {
    pendingRequest_ = request;
    ++revision_;
    emit revisionChanged();
}

std::optional<IncomingReviewRequest> IncomingReviewRouter::takePendingRequest() {
    auto request = std::move(pendingRequest_);
    // Moving from an optional leaves it engaged, so this reset is what empties the slot.
    pendingRequest_.reset();
    return request;
}

} // namespace veradon
