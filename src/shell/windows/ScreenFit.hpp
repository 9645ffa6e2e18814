#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace veradon {

// A window's least size as its content wants it, cut to the room on the screen the window is on
// (`WindowChrome::room`), for QML as `ScreenFit { window: w; wantedWidth: ...; wantedHeight: ... }`
// with the window's minimum bound to `minimumWidth` and `minimumHeight`. It follows the wanted size (a sidebar shown again), the
// window's move to another screen and a change of that screen's available area, so no content
// ever makes the window wider or taller than its screen; what does not fit scrolls.
class ScreenFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int wantedWidth READ wantedWidth WRITE setWantedWidth NOTIFY wantedChanged)
    Q_PROPERTY(int wantedHeight READ wantedHeight WRITE setWantedHeight NOTIFY wantedChanged)
    Q_PROPERTY(int minimumWidth READ minimumWidth NOTIFY minimumChanged)
    Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY minimumChanged)
public:
    using QObject::QObject;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    int wantedWidth() const { return wanted_.width(); }
    void setWantedWidth(int width) { setWanted({width, wanted_.height()}); }
    int wantedHeight() const { return wanted_.height(); }
    void setWantedHeight(int height) { setWanted({wanted_.width(), height}); }
    int minimumWidth() const { return minimum_.width(); }
    int minimumHeight() const { return minimum_.height(); }

signals:
    void windowChanged();
    void wantedChanged();
    void minimumChanged();

private:
    void setWanted(QSize wanted);
    void followScreen();
    void update();

    QPointer<QQuickWindow> window_;
    QMetaObject::Connection screenConnection_;
    QSize wanted_{0, 0};
    QSize minimum_{0, 0};
};

} // namespace veradon
