#include "shell/images/VideoRadarItem.hpp"

#include <algorithm>
#include <cmath>

#include "app/presenters/common/ReducedMotion.hpp"
#include "platform/base/Date.hpp"
#include "shell/images/VideoRadarPainter.hpp"

namespace veradon {

VideoRadarItem::VideoRadarItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), reduceMotion_(reduced_motion::isOn()),
      clock_([] { return Date::now().secondsSince2001(); }) {
    setAntialiasing(true);
    timer_.setParent(this); // so that the timer can be told apart by whom it serves
    connect(&timer_, &QTimer::timeout, this, [this] {
        time_ = clock_();
        emit radarChanged();
        update();
    });
    updateTimer();
}

void VideoRadarItem::setProgress(double value) {
    if (progress_ == value) return;
    progress_ = value;
    emit radarChanged();
    update();
}

void VideoRadarItem::setPaused(bool value) {
    if (isPaused_ == value) return;
    isPaused_ = value;
    updateTimer();
}

void VideoRadarItem::setReduceMotion(bool value) {
    if (reduceMotion_ == value) return;
    reduceMotion_ = value;
    updateTimer();
}

void VideoRadarItem::setRefreshInterval(double seconds) {
    if (refreshInterval_ == seconds || !(seconds > 0)) return;
    refreshInterval_ = seconds;
    if (timer_.isActive()) timer_.start(static_cast<int>(std::lround(refreshInterval_ * 1000)));
    emit radarChanged();
}

void VideoRadarItem::updateTimer() {
    // Animated: ticks anchored now. Still: no timer, drawn once for time 0.
    if (isAnimated()) {
        time_ = clock_();
        timer_.start(static_cast<int>(std::lround(refreshInterval_ * 1000)));
    } else {
        timer_.stop();
        time_ = 0;
    }
    emit radarChanged();
    update();
}

void VideoRadarItem::paint(QPainter* painter) { paintVideoRadar(*painter, size(), time_, progress_); }

} // namespace veradon
