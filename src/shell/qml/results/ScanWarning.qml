import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The warning row shown while the results come from a scan that left something out.
Rectangle {
    id: warning

    required property string text

    objectName: "scanWarning"
    implicitHeight: row.implicitHeight + 20
    color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.16)

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.3)
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 10

        SymbolIcon {
            name: "exclamationmark.triangle.fill"
            color: CleanupTheme.orange
        }
        Label {
            textFormat: Text.PlainText
            objectName: "scanWarningText"
            Layout.fillWidth: true
            text: warning.text
            font.pixelSize: 13
            color: CleanupTheme.text
            wrapMode: Text.Wrap
        }
    }
}
