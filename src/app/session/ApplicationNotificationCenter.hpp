#pragma once

#include <QObject>

#include "core/incoming/IncomingReviewRequest.hpp"

namespace veradon {

// The application's own notifications between its parts, inside this process only (the
// distributed ones between programs go over D-Bus): a scan session model asks the window routing
// to open a main window on a review, tells when its scan or busy state changed (the settings
// window's store actions follow every model's), and tells when one of its incoming actions rewrote
// or deleted stored incoming events (every other window showing them reads them again), and tells
// when the stored settings changed (every model of the process takes them at once).
//
// Threading: main thread only; receivers are called directly.
class ApplicationNotificationCenter : public QObject {
    Q_OBJECT

public:
    static ApplicationNotificationCenter& shared();

    void postOpenReview(const IncomingReviewRequest& request) { emit openReview(request); }
    void postSessionActivityChanged() { emit sessionActivityChanged(); }
    // `source` is the model whose action changed the events; it shows the change already.
    void postIncomingEventsChanged(const QObject* source) { emit incomingEventsChanged(source); }
    void postPreferencesChanged() { emit preferencesChanged(); }

signals:
    void openReview(const veradon::IncomingReviewRequest& request);
    void sessionActivityChanged();
    void incomingEventsChanged(const QObject* source);
    void preferencesChanged();
};

} // namespace veradon
