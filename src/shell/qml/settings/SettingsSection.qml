import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A titled card of a settings pane: a symbol, the title above the subtitle, then its content.
Rectangle {
    id: section

    property string title
    property string subtitle
    property string systemImage
    default property alias content: body.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 28
    radius: 10
    color: CleanupTheme.raised
    border.color: CleanupTheme.stroke

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignTop
                SymbolIcon {
                    anchors.centerIn: parent
                    name: section.systemImage
                    color: CleanupTheme.cyan
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: section.title
                    font.pixelSize: 14
                    font.bold: true
                    wrapMode: Text.Wrap
                    color: CleanupTheme.text
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: section.subtitle
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    color: CleanupTheme.secondary
                }
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 10
        }
    }
}
