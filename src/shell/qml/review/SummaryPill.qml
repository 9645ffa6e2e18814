import QtQuick
import QtQuick.Controls

// One count of the comparison verdict on a capsule of its tint.
Rectangle {
    id: pill

    property string title
    property string value
    property color tint

    implicitWidth: pillRow.implicitWidth + 16
    implicitHeight: pillRow.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Row {
        id: pillRow
        anchors.centerIn: parent
        spacing: 4
        Label { textFormat: Text.PlainText; text: pill.value; font.pixelSize: 11; font.bold: true; color: pill.tint }
        Label { textFormat: Text.PlainText; text: pill.title; font.pixelSize: 11; color: pill.tint }
    }
}
