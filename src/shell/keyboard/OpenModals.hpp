#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace veradon {

// Whether a modal sheet, alert or panel of the program is open over a window, for QML as
// `OpenModals { window: mainWindow }`. A window binds its menus and shortcuts to `!any`, so that no
// key acts on the window under a modal: the modal answers first.
//
// Lives on the GUI thread.
class OpenModals : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool any READ any NOTIFY anyChanged)
public:
    explicit OpenModals(QObject* parent = nullptr);
    ~OpenModals() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    bool any() const { return any_; }

    // Called whenever a modal opens or closes anywhere: every instance asks again.
    static void modalsChanged();
    // Counts a panel of Qt Quick Dialogs (a file panel), which has no PopupFocus, as a modal over
    // `window` from now until it hides or goes.
    static void trackPanel(QObject& panel, QQuickWindow& window);
    // Drops the tracked panels that are hidden or gone.
    static void forgetHiddenPanels();

signals:
    void windowChanged();
    void anyChanged();

private:
    void refresh();
    static QList<OpenModals*>& all();
    struct Panel {
        QPointer<QObject> panel;
        QPointer<QQuickWindow> window;
    };
    static QList<Panel>& panels();

    QPointer<QQuickWindow> window_;
    bool any_ = false;
};

} // namespace veradon
