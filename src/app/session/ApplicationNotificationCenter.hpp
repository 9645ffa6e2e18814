#pragma once

#include <QObject>

#include "core/incoming/IncomingReviewRequest.hpp"

namespace veradon {

// The application's own notifications between its parts, inside this process only (the
// distributed ones between programs go over D-Bus): a scan session model asks the window routing
// to open a main window on a review.
//
// Threading: main thread only; receivers are called directly.
class ApplicationNotificationCenter : public QObject {
    Q_OBJECT

public:
    static ApplicationNotificationCenter& shared();

    void postOpenReview(const IncomingReviewRequest& request) { emit openReview(request); }

signals:
    void openReview(const veradon::IncomingReviewRequest& request);
};

} // namespace veradon
