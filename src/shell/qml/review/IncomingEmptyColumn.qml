import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The placeholder of a column with nothing to show: a large symbol, a title and a detail.
Item {
    id: column

    property string systemImage
    property string title
    property string detail

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: column.systemImage
            size: 42
            color: CleanupTheme.secondary
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyColumnTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: column.title
            font.pixelSize: 17
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyColumnDetail"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: column.detail
            wrapMode: Text.Wrap
            color: CleanupTheme.secondary
        }
    }
}
