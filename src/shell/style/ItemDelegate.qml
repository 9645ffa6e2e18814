import QtQuick
import QtQuick.Controls.impl
import QtQuick.Controls.Basic as Basic

// The Basic item delegate with entries that stand out in every state. Basic draws a highlighted
// entry in the highlighted text colour on the light colour, white on white in the usual palettes;
// here a highlighted or pressed entry lies on the highlight colour in the highlighted text colour,
// and a keyboard-current or hovered one on a tint of the highlight in the normal text colour.
Basic.ItemDelegate {
    id: control

    readonly property bool onHighlight: control.highlighted || control.down

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: control.display === IconLabel.IconOnly || control.display === IconLabel.TextUnderIcon ? Qt.AlignCenter : Qt.AlignLeft

        icon: control.icon
        text: control.text
        font: control.font
        color: control.onHighlight ? control.palette.highlightedText : control.palette.text
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        visible: control.onHighlight || control.visualFocus || control.hovered
        color: control.onHighlight ? (control.down ? Qt.darker(control.palette.highlight, 1.2) : control.palette.highlight)
                                   : Color.blend(control.palette.base, control.palette.highlight, 0.2)
    }
}
