#pragma once

#include <functional>

#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace veradon {

// The dashboard's animated radar. It redraws on a timer of `refreshInterval` seconds only while it
// is animated (not paused, motion allowed); otherwise no timer runs and it is drawn once for time 0.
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
    bool isTicking() const { return timer_.isActive(); }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    void paint(QPainter* painter) override;

signals:
    void radarChanged();

private:
    void updateTimer();

    double progress_ = 0;
    bool isPaused_ = false;
    bool reduceMotion_ = false;
    double refreshInterval_ = 0.75;
    double time_ = 0;
    Clock clock_;
    QTimer timer_;
};

} // namespace veradon
