import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The first element of every settings pane: a symbol tile, the pane's title and its subtitle.
RowLayout {
    id: header

    property string title
    property string subtitle
    property string systemImage

    spacing: 14
    Layout.fillWidth: true

    Rectangle {
        Layout.preferredWidth: 48
        Layout.preferredHeight: 48
        Layout.alignment: Qt.AlignVCenter
        radius: 11
        color: Qt.rgba(CleanupTheme.text.r, CleanupTheme.text.g, CleanupTheme.text.b, 0.08)
        SymbolIcon {
            anchors.centerIn: parent
            name: header.systemImage
            size: 26
            color: CleanupTheme.cyan
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: header.title
            font.pixelSize: 22
            font.bold: true
            wrapMode: Text.Wrap
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: header.subtitle
            font.pixelSize: 13
            wrapMode: Text.Wrap
            color: CleanupTheme.secondary
        }
    }
}
