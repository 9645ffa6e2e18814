import QtQuick

// A text that changes while it is shown (a count, a percent, the files at work) in a box that does
// not follow it, so that a new text is drawn in place and moves nothing around it: the box is as
// wide as `widest`, the widest text it is given room for (without one, as wide as its layout makes
// it), and as tall as `lines` lines. A single line wider than the room is drawn smaller in it;
// longer text wraps and elides within its lines. A screen reader reads the text, unless the caller
// sets Accessible.ignored (a figure its control already reads).
Item {
    id: box

    property alias text: label.text
    property string widest
    property int lines: 1
    property alias font: label.font
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment
    property alias verticalAlignment: label.verticalAlignment
    property alias elide: label.elide
    property alias minimumPixelSize: label.minimumPixelSize

    implicitWidth: box.widest === "" ? 0 : Math.ceil(widestMetrics.advanceWidth)
    implicitHeight: room.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: box.text

    TextMetrics {
        id: widestMetrics
        font: label.font
        text: box.widest
    }
    // The height of `lines` lines in the label's font; never drawn.
    Text {
        id: room
        visible: false
        textFormat: Text.PlainText
        font: label.font
        text: new Array(Math.max(1, box.lines)).fill("X").join("\n")
    }
    Text {
        id: label
        anchors.fill: parent
        textFormat: Text.PlainText
        wrapMode: box.lines > 1 ? Text.Wrap : Text.NoWrap
        maximumLineCount: Math.max(1, box.lines)
        fontSizeMode: box.lines > 1 ? Text.FixedSize : Text.HorizontalFit
        minimumPixelSize: 8
    }
}
