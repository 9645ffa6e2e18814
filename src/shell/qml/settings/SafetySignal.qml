import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A fact tile: a symbol, the value as the prominent line and the title as its caption.
Rectangle {
    id: tile

    property string title
    property string value
    property string systemImage

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Qt.rgba(CleanupTheme.text.r, CleanupTheme.text.g, CleanupTheme.text.b, 0.05)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4
        SymbolIcon {
            name: tile.systemImage
            size: 18
            color: CleanupTheme.cyan
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: tile.value
            font.pixelSize: 14
            font.bold: true
            wrapMode: Text.Wrap
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: tile.title
            font.pixelSize: 11
            wrapMode: Text.Wrap
            color: CleanupTheme.secondary
        }
    }
}
