import QtQuick
import QtQuick.Controls
import veradon

// A warning count: a capsule with a symbol, the count as given and a looked-up label.
Rectangle {
    id: badge

    property string title
    property string systemImage
    property color tint: CleanupTheme.text
    property string label

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(CleanupTheme.raised.r, CleanupTheme.raised.g, CleanupTheme.raised.b, CleanupTheme.raised.a * 0.76)
    border.color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.35)
    Accessible.role: Accessible.StaticText
    Accessible.name: title + " " + label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: badge.systemImage
            color: badge.tint
            size: 12
        }
        Label {
            textFormat: Text.PlainText
            text: badge.title
            color: badge.tint
            font.pixelSize: 11
            font.weight: Font.Black
        }
        Label {
            textFormat: Text.PlainText
            text: badge.label
            color: CleanupTheme.secondary
            font.pixelSize: 11
            font.weight: Font.Black
        }
    }
}
