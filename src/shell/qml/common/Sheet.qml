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

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Math.min(Math.max(minimumWidth, idealWidth), parent ? parent.width - 40 : idealWidth)
    height: Math.min(Math.max(minimumHeight, idealHeight), parent ? parent.height - 40 : idealHeight)
    closePolicy: dismissable ? Popup.CloseOnEscape : Popup.NoAutoClose

    enter: null
    exit: null

    // The sheet's content lies in an item a screen reader hears as the dialog.
    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
    }

    background: Rectangle {
        color: CleanupTheme.base
        radius: 10
        border.color: CleanupTheme.stroke
        border.width: 1
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }
}
