#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QPointer>

#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// The Qt main thread as a `MainExecutor`: every posted task runs on the thread of a context object
// (the main thread), in posting order, through a queued `QMetaObject::invokeMethod`. The owner of the
// context detaches the executor before the context goes away; from then on posts are dropped, and
// tasks already queued for the context are discarded by Qt together with it. So background work may
// keep a `shared_ptr` to the executor beyond its window's life without reaching freed memory.
//
// Threading: `post` from any thread; `detach` on the context's thread.
class QtMainExecutor final : public MainExecutor {
public:
    explicit QtMainExecutor(QObject* context);
    static std::shared_ptr<QtMainExecutor> make(QObject* context) { return std::make_shared<QtMainExecutor>(context); }

    void post(std::function<void()> task) override;
    // Stops delivery: later posts are dropped. Idempotent.
    void detach();
    bool isDetached() const;

private:
    mutable std::mutex mutex_;
    QObject* context_;
};

} // namespace veradon
