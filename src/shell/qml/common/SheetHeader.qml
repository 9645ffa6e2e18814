import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The header of a results sheet: a large title, a subtitle and "Done".
RowLayout {
    id: header

    property string title
    property string subtitle
    property int titleSize: 24
    property string doneObjectName: "sheetDone"

    signal done()

    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 6
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: header.title
            color: CleanupTheme.text
            font.pixelSize: header.titleSize
            font.weight: Font.Black
            wrapMode: Text.Wrap
        }
        Label {
            textFormat: Text.PlainText
            objectName: "sheetSubtitle"
            Layout.fillWidth: true
            text: header.subtitle
            color: CleanupTheme.secondary
            wrapMode: Text.Wrap
        }
    }
    Button {
        objectName: header.doneObjectName
        Layout.alignment: Qt.AlignTop
        text: L10n.tr("Done", L10n.revision)
        Accessible.name: text
        highlighted: true
        onClicked: header.done()
    }
}
