import QtQuick
import QtQuick.Controls
import veradon
import VeradonStyle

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
    // The sheet's list or pane, which the scrolling keys (arrows, Page Up and Down, Home, End) move
    // while the sheet itself has the focus, as they do once Tab has reached it.
    property Item scrollTarget: null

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

    // The focus stays in the popup on top while it is open and goes back where it came from when
    // it closes (to the control the first of a chain of popups opened from); from the keyboard the
    // control's ring shows. A screen reader hears the popup itself named by its title too.
    PopupFocus { popup: sheet }
    AccessibleName {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        name: sheet.title
    }

    enter: null
    exit: null

    // The sheet's content lies in an item a screen reader hears as the dialog; it takes the focus
    // when the sheet opens, so the dialog's title is what is heard first.
    contentItem: Item {
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
        Keys.forwardTo: sheet.scrollTarget ? [sheet.scrollTarget] : []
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
