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
    updateTimer();
}

void VideoRadarItem::step() {
    time_ = clock_();
    emit radarChanged();
    update();
}

void VideoRadarItem::setProgress(double value) {
    if (progress_ == value) return;
    progress_ = value;
    emit radarChanged();
    // An animated radar draws the new share with its next step; a still one draws it now.
    if (!isAnimated()) update();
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
    if (beat_.isJoined()) beat_.join(AnimationBeat::beatsFor(refreshInterval_));
    emit radarChanged();
}

void VideoRadarItem::updateTimer() {
    // Animated: on the beat from now on. Still: off the beat, drawn once for time 0.
    if (isAnimated()) {
        time_ = clock_();
        beat_.join(AnimationBeat::beatsFor(refreshInterval_));
    } else {
        beat_.leave();
        time_ = 0;
    }
    emit radarChanged();
    update();
}

void VideoRadarItem::paint(QPainter* painter) { paintVideoRadar(*painter, size(), time_, progress_); }

} // namespace veradon
