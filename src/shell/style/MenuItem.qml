import QtQuick
import QtQuick.Controls.impl
import QtQuick.Controls.Basic as Basic

// The Basic menu item on a background that shows which item is highlighted (by the pointer or the
// arrow keys) and which is pressed: Basic puts a highlighted item on the light colour, which the
// usual palettes make as white as the menu. The text keeps the window text colour, which reads on
// both tints.
Basic.MenuItem {
    id: control

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        x: 1
        y: 1
        width: control.width - 2
        height: control.height - 2
        color: control.down ? Color.blend(control.palette.window, control.palette.highlight, 0.45)
             : control.highlighted ? Color.blend(control.palette.window, control.palette.highlight, 0.3) : "transparent"
    }
}
