import QtQuick
import QtQuick.Controls
import veradon

// A modal sheet over the window: centred, at least its minimum size and at most the window's.
// `dismissable` false keeps it open against Escape and clicks outside. A screen reader hears a
// dialog named by its `title`.
Popup {
    id: sheet

    property string title
    property int minimumWidth: 520
    property int minimumHeight: 300
    property int idealWidth: minimumWidth
    property int idealHeight: minimumHeight
    property bool dismissable: true

    // Return or Enter pressed in the sheet where no control inside takes it (the default action).
    signal returnPressed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Math.min(Math.max(minimumWidth, idealWidth), parent ? parent.width - 40 : idealWidth)
    height: Math.min(Math.max(minimumHeight, idealHeight), parent ? parent.height - 40 : idealHeight)
    closePolicy: dismissable ? Popup.CloseOnEscape : Popup.NoAutoClose

    // The item that had the focus when it opened takes it back when it closes (Qt hands it to the
    // window's content, which not every window passes on); from the keyboard its ring shows.
    property Item focusBefore: null
    onAboutToShow: sheet.focusBefore = sheet.parent ? sheet.parent.Window.activeFocusItem : null
    onClosed: {
        const before = sheet.focusBefore;
        sheet.focusBefore = null;
        if (before && before.visible && before.enabled && !before.activeFocus) before.forceActiveFocus(Qt.PopupFocusReason);
    }

    enter: null
    exit: null

    // The sheet's content lies in an item a screen reader hears as the dialog; it takes the focus
    // when the sheet opens, so the dialog's title is what is heard first.
    contentItem: Item {
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
        Keys.onReturnPressed: sheet.returnPressed()
        Keys.onEnterPressed: sheet.returnPressed()
    }

    background: Rectangle {
        color: CleanupTheme.base
        radius: 10
        border.color: CleanupTheme.stroke
        border.width: 1
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }
}
