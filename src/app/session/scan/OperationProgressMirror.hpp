#pragma once

#include <functional>
#include <memory>

#include <QTimer>

#include "app/session/scan/OperationProgress.hpp"

namespace veradon {

// Samples an operation's progress every 100 ms on the main thread and hands the fraction to a
// publisher (one of the model's progress setters), so that a worker advancing the units never
// touches the model.
//
// Threading: main thread only (it owns a QTimer).
class OperationProgressMirror {
public:
    static constexpr int kIntervalMilliseconds = 100;

    OperationProgressMirror();
    ~OperationProgressMirror();
    OperationProgressMirror(const OperationProgressMirror&) = delete;
    OperationProgressMirror& operator=(const OperationProgressMirror&) = delete;

    // Starts sampling `progress` (replacing what was sampled before).
    void start(std::shared_ptr<const OperationProgress> progress, std::function<void(double)> publish);
    // Stops sampling; nothing is published any more.
    void stop();
    bool isRunning() const { return timer_.isActive(); }

private:
    QTimer timer_;
    std::shared_ptr<const OperationProgress> progress_;
    std::function<void(double)> publish_;
};

} // namespace veradon
