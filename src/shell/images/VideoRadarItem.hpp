#pragma once

#include <functional>

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "app/qt/AnimationBeat.hpp"

namespace veradon {

// The dashboard's animated radar. It steps on the animation beat, about every `refreshInterval`
// seconds, only while it is animated (not paused, motion allowed), and draws a new progress with its
// next step: a scan publishes its progress a few times a second, and each would draw it once more
// between the steps. Otherwise it is off the beat, drawn once for time 0 and again for each new
// progress.
class VideoRadarItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoRadar)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY radarChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY radarChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY radarChanged)
    Q_PROPERTY(double refreshInterval READ refreshInterval WRITE setRefreshInterval NOTIFY radarChanged)
    Q_PROPERTY(bool isAnimated READ isAnimated NOTIFY radarChanged)
    Q_PROPERTY(double time READ time NOTIFY radarChanged)

public:
    // Seconds since 1 January 2001.
    using Clock = std::function<double()>;

    explicit VideoRadarItem(QQuickItem* parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double value);
    bool isPaused() const { return isPaused_; }
    void setPaused(bool value);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);
    double refreshInterval() const { return refreshInterval_; }
    void setRefreshInterval(double seconds);
    bool isAnimated() const { return !isPaused_ && !reduceMotion_; }
    double time() const { return time_; }
    bool isTicking() const { return beat_.isJoined(); }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    void paint(QPainter* painter) override;

signals:
    void radarChanged();

private:
    void updateTimer();
    void step();

    double progress_ = 0;
    bool isPaused_ = false;
    bool reduceMotion_ = false;
    double refreshInterval_ = 0.75;
    double time_ = 0;
    Clock clock_;
    AnimationBeat::Listener beat_{[this] { step(); }};
};

} // namespace veradon
