#pragma once

#include <QObject>

#include "core/incoming/IncomingReviewRequest.hpp"

namespace veradon {

// The application's own notifications between its parts, inside this process only (the
// distributed ones between programs go over D-Bus): a scan session model asks the window routing
// to open a main window on a review, and tells when its scan or busy state changed (the settings
// window's store actions follow every model's).
//
// Threading: main thread only; receivers are called directly.
class ApplicationNotificationCenter : public QObject {
    Q_OBJECT

public:
    static ApplicationNotificationCenter& shared();

    void postOpenReview(const IncomingReviewRequest& request) { emit openReview(request); }
    void postSessionActivityChanged() { emit sessionActivityChanged(); }

signals:
    void openReview(const veradon::IncomingReviewRequest& request);
    void sessionActivityChanged();
};

} // namespace veradon
