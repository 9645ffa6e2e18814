/*
 * Polls a shared progress on a timer and passes its fraction to a callback from start until stop.
 */
#include "app/session/scan/OperationProgressMirror.hpp"

namespace veradon {

OperationProgressMirror::OperationProgressMirror() {
    timer_.setInterval(kIntervalMilliseconds);
    // Capturing this is sound because the timer is a member: the connection ends with it.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (progress_ && publish_) publish_(progress_->fraction());
    });
}

OperationProgressMirror::~OperationProgressMirror() = default;

void OperationProgressMirror::start(std::shared_ptr<const OperationProgress> progress,
                                    std::function<void(double)> publish) {
    progress_ = std::move(progress);
    publish_ = std::move(publish);
    timer_.start();
}

// Also releases the progress and whatever the callback captured.
void OperationProgressMirror::stop() {
    timer_.stop();
    progress_.reset();
    publish_ = nullptr;
}

} // namespace veradon
