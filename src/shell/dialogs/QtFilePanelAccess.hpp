#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace veradon::shell {

// Makes Qt's own file panel (where the desktop gives none) usable by keys and a screen reader: it
// names the controls Qt leaves unnamed (the enclosing folder button, the location and file name
// fields, the type filter and every row, rows made later included), and Return in the file name
// field answers as the accept button does once the panel takes the name. The panel keeps the keys
// until it closes, as a sheet does (`PopupFocus`): a menu that closes after its item opened the
// panel gives the focus back to the window, and the panel takes it back at once. Its title wraps
// onto more lines where the panel is narrower than it. Made as the child of the panel (a Qt Quick
// FileDialog) once it is open; does nothing where the panel is the desktop's.
//
// Lives on the GUI thread.
class QtFilePanelAccess : public QObject {
    Q_OBJECT
public:
    // Starts on `panel` when Qt draws it in `window`, opened from the item `openedFrom` (which had
    // the focus before it opened); false when no panel of Qt's own shows there.
    static bool attach(QObject& panel, QQuickWindow& window, QQuickItem* openedFrom);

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
