#pragma once

#include <cstdint>
#include <optional>

#include <QObject>

#include "core/incoming/IncomingReviewRequest.hpp"

namespace veradon {

// The one review request that waits for a main window to take it. Every routed request replaces a
// waiting one and raises `revision`; every main window follows the revision and the first to take
// the request opens (or fronts) the window for that review.
//
// Threading: main thread only, so taking the request is atomic with respect to the windows.
class IncomingReviewRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY revisionChanged)
public:
    using QObject::QObject;

    quint64 revision() const { return revision_; }
    const std::optional<IncomingReviewRequest>& pendingRequest() const { return pendingRequest_; }

    void enqueue(const IncomingReviewRequest& request);
    // The waiting request, which is then gone.
    std::optional<IncomingReviewRequest> takePendingRequest();

signals:
    void revisionChanged();

private:
    quint64 revision_ = 0;
    std::optional<IncomingReviewRequest> pendingRequest_;
};

} // namespace veradon
