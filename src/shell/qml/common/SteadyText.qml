pragma ComponentBehavior: Bound

import QtQuick

// A text that changes while it is shown (a count, a percent, the files at work) in a box that does
// not follow it, so that a new text is drawn in place and moves nothing around it: the box is as
// wide as `widest`, the widest text it is given room for (without one, as wide as its layout makes
// it), and as tall as `lines` lines, or as the tallest of `turns` (the texts it shows in turn) wrapped
// at its width. A single line wider than the room is drawn smaller in it; longer text wraps and
// elides within its lines. A screen reader reads the text, unless the caller sets Accessible.ignored
// (a figure its control already reads).
Item {
    id: box

    property alias text: label.text
    property string widest
    property int lines: 1
    property var turns: []
    // The lines the box has room for.
    readonly property int roomLines: Math.max(1, box.lines, box.turnLines)
    readonly property int turnLines: {
        let most = 0
        if (turnRoom.width <= 0) return most
        for (let i = 0; i < turnRoom.children.length; ++i) most = Math.max(most, turnRoom.children[i].lineCount || 0)
        return most
    }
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
        text: new Array(box.roomLines).fill("X").join("\n")
    }
    // Each of `turns` wrapped at the box's width; never drawn.
    Item {
        id: turnRoom
        visible: false
        width: box.width
        Repeater {
            model: box.turns
            delegate: Text {
                required property string modelData
                width: turnRoom.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: label.font
                text: modelData
            }
        }
    }
    Text {
        id: label
        anchors.fill: parent
        textFormat: Text.PlainText
        wrapMode: box.roomLines > 1 ? Text.Wrap : Text.NoWrap
        maximumLineCount: box.roomLines
        fontSizeMode: box.roomLines > 1 ? Text.FixedSize : Text.HorizontalFit
        minimumPixelSize: 8
    }
}
