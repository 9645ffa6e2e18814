pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The folders the projection offers for whole-folder cleanup.
ListView {
    id: list

    required property ResultsCleanupController controller

    objectName: "folderResults"
    clip: true
    spacing: 6
    topMargin: 12
    bottomMargin: 12
    model: controller.folders
    ScrollBar.vertical: ScrollBar {}

    delegate: Rectangle {
        id: row
        required property string folderPath
        required property string displayName
        required property int index

        objectName: "folderRow" + index
        x: 16
        width: list.width - 32
        height: column.implicitHeight + 16
        radius: 6
        color: CleanupTheme.panel
        border.color: CleanupTheme.stroke

        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            SymbolIcon {
                name: "folder"
                color: CleanupTheme.secondary
            }
            ColumnLayout {
                id: column
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: row.displayName
                    font.bold: true
                    color: CleanupTheme.text
                }
                Label {
                    Layout.fillWidth: true
                    text: row.folderPath
                    elide: Text.ElideMiddle
                    font.pixelSize: 11
                    color: CleanupTheme.secondary
                }
            }
        }
    }
}
