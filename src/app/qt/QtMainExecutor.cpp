#include "app/qt/QtMainExecutor.hpp"

#include <QMetaObject>

namespace veradon {

QtMainExecutor::QtMainExecutor(QObject* context) : context_(context) {}

void QtMainExecutor::post(std::function<void()> task) {
    // Holding the mutex keeps `detach` (and with it the context's destruction) from running while
    // the event is queued.
    std::lock_guard lock(mutex_);
    if (!context_) return;
    QMetaObject::invokeMethod(context_, [fn = std::move(task)]() mutable { fn(); }, Qt::QueuedConnection);
}

void QtMainExecutor::detach() {
    std::lock_guard lock(mutex_);
    context_ = nullptr;
}

bool QtMainExecutor::isDetached() const {
    std::lock_guard lock(mutex_);
    return context_ == nullptr;
}

} // namespace veradon
