import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The left side of a toggle or action row: a symbol, a title and its detail; the texts wrap. A
// disabled row dims them to colours that stay legible (at least 3:1 against the window).
RowLayout {
    id: label

    property string title
    property string detail
    property string systemImage

    spacing: 8

    Item {
        Layout.preferredWidth: 22
        Layout.preferredHeight: 18
        Layout.alignment: Qt.AlignTop
        SymbolIcon {
            anchors.centerIn: parent
            name: label.systemImage
            color: label.enabled ? CleanupTheme.secondary : CleanupTheme.disabled
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            textFormat: Text.PlainText
            objectName: "controlTitle"
            Layout.fillWidth: true
            text: label.title
            font.pixelSize: 13
            font.bold: true
            wrapMode: Text.Wrap
            color: label.enabled ? CleanupTheme.text : CleanupTheme.secondary
        }
        Label {
            textFormat: Text.PlainText
            objectName: "controlDetail"
            Layout.fillWidth: true
            text: label.detail
            font.pixelSize: 11
            wrapMode: Text.Wrap
            color: label.enabled ? CleanupTheme.secondary : CleanupTheme.disabled
        }
    }
}
