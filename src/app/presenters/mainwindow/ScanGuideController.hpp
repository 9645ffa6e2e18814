#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "app/presenters/mainwindow/ScanGuide.hpp"
#include "app/qt/AnimationBeat.hpp"
#include "app/session/ScanViewModel.hpp"

namespace veradon {

// The scan guide card of a main window's sidebar over the window's model: the card's texts, tint,
// rail and animated values for the current moment. Only while the card is live (a scan runs
// unpaused and motion is allowed) it steps on the animation beat, every second, and moves the time
// on; in every other state it is off the beat and the card is built for time 0.
//
// Threading: main thread only.
class ScanGuideController : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ScanViewModel* model READ model WRITE setModel NOTIFY cardChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY cardChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY cardChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY cardChanged)
    Q_PROPERTY(double time READ time NOTIFY cardChanged)
    Q_PROPERTY(QString systemImage READ systemImage NOTIFY cardChanged)
    Q_PROPERTY(QString tint READ tint NOTIFY cardChanged)
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY cardChanged)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY cardChanged)
    Q_PROPERTY(QString title READ title NOTIFY cardChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY cardChanged)
    Q_PROPERTY(QString tip READ tip NOTIFY cardChanged)
    // Every title, detail and tip the card shows in turn, so that it keeps the room of the longest.
    Q_PROPERTY(QStringList titles READ titles NOTIFY textsChanged)
    Q_PROPERTY(QStringList details READ details NOTIFY textsChanged)
    Q_PROPERTY(QStringList tips READ tips NOTIFY textsChanged)
    Q_PROPERTY(QVariantList rail READ rail NOTIFY cardChanged)
    Q_PROPERTY(QString railCaption READ railCaption NOTIFY cardChanged)
    Q_PROPERTY(QString railAccessibilityValue READ railAccessibilityValue NOTIFY cardChanged)
    Q_PROPERTY(QVariantList slotOpacities READ slotOpacities NOTIFY cardChanged)
    Q_PROPERTY(double bandDrift READ bandDrift NOTIFY cardChanged)
    Q_PROPERTY(double bandOpacity READ bandOpacity NOTIFY cardChanged)

public:
    // Seconds since 1 January 2001.
    using Clock = std::function<double()>;

    explicit ScanGuideController(QObject* parent = nullptr);

    ScanViewModel* model() const { return model_; }
    void setModel(ScanViewModel* model);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);
    // Replaces the wall clock (tests).
    void setClock(Clock clock);

    bool isLive() const;
    bool isActive() const;
    double time() const { return time_; }
    ScanGuideMessage message() const;
    QString systemImage() const;
    QString tint() const;
    QString modeLabel() const;
    QString phaseLabel() const;
    QString title() const;
    QString detail() const;
    QString tip() const;
    QStringList titles() const;
    QStringList details() const;
    QStringList tips() const;
    QVariantList rail() const;
    QString railCaption() const;
    QString railAccessibilityValue() const;
    QVariantList slotOpacities() const;
    double bandDrift() const;
    double bandOpacity() const;
    // Whether the card steps on the beat, and how often it stepped since the controller was made.
    bool isTicking() const { return beat_.isJoined(); }
    int tickCount() const { return ticks_; }

signals:
    void cardChanged();
    // The language changed.
    void textsChanged();

private:
    void refresh();
    void tick();
    ScanProgress progress() const;
    bool isScanning() const;
    bool isPaused() const;

    QPointer<ScanViewModel> model_;
    QMetaObject::Connection scanConnection_;
    QMetaObject::Connection progressConnection_;
    bool reduceMotion_;
    Clock clock_;
    double time_ = 0;
    int ticks_ = 0;
    AnimationBeat::Listener beat_{[this] { tick(); }};
};

} // namespace veradon
