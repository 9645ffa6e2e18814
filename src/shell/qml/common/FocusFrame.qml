import QtQuick
import veradon

// The ring every control draws while it has the keyboard focus (reached with Tab, an arrow key or a
// shortcut; a click shows none): `FocusFrame { shown: control.visualFocus }` inside the control it
// marks. It lies just outside the control's edge, over its background and content.
Rectangle {
    id: frame

    required property bool shown

    objectName: "focusFrame"
    anchors.fill: parent
    anchors.margins: -3
    z: 100
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: CleanupTheme.cyan
    visible: frame.shown
    Accessible.ignored: true
}
