import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The numbered title of one step of the review's detail column.
RowLayout {
    id: header

    property int number
    property string title
    property string detail

    spacing: 10

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 22
        implicitHeight: 22
        radius: 11
        color: CleanupTheme.blue
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: String(header.number)
            font.pixelSize: 11
            font.bold: true
            color: "white"
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: header.title
            font.weight: Font.DemiBold
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: header.detail
            font.pixelSize: 11
            wrapMode: Text.Wrap
            color: CleanupTheme.secondary
        }
    }
}
