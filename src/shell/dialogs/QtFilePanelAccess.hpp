#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace veradon::shell {

// Makes Qt's own file panel (where the desktop gives none) usable by keys and a screen reader: it
// names the controls Qt leaves unnamed (the enclosing folder button, the location and file name
// fields, the type filter and every row, rows made later included), and Return in the file name
// field answers as the accept button does once the panel takes the name. Made as the child of the
// panel (a Qt Quick FileDialog) once it is open; does nothing where the panel is the desktop's.
//
// Lives on the GUI thread.
class QtFilePanelAccess : public QObject {
    Q_OBJECT
public:
    // Starts on `panel` when Qt draws it in `window`; false when no panel of Qt's own shows there.
    static bool attach(QObject& panel, QQuickWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void folderChanged();

private:
    QtFilePanelAccess(QObject& panel, QQuickItem& drawnIn);
    void nameControls();
    void name(QQuickItem* item, const QString& text) const;
    void acceptIfAble();

    QPointer<QObject> panel_;
    QPointer<QQuickItem> drawnIn_;
    QPointer<QQuickItem> nameField_;
};

} // namespace veradon::shell
