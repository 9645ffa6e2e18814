import QtQuick
import QtQuick.Controls
import veradon

// The centred symbol, title and explanation of an empty area; title and detail are looked up.
Item {
    id: message

    property string systemImage
    property string title
    property string detail

    implicitWidth: 360 + 48
    implicitHeight: Math.max(220, column.implicitHeight + 48)

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(360, message.width - 48)
        spacing: 10

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: message.systemImage
            color: CleanupTheme.cyan
            size: 34
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr(message.title, L10n.revision)
            color: CleanupTheme.text
            font.pixelSize: 16
            font.weight: Font.Black
            wrapMode: Text.Wrap
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyDetail"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr(message.detail, L10n.revision)
            color: CleanupTheme.secondary
            font.pixelSize: 11
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }
}
