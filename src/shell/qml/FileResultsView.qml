pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The duplicate groups the projection shows, each with its copies; a click focuses the group and a
// check box adds a copy to the cleanup selection or takes it out.
ListView {
    id: list

    required property ResultsCleanupController controller

    objectName: "fileResults"
    clip: true
    spacing: 10
    topMargin: 12
    bottomMargin: 12
    reuseItems: true
    model: controller.groups
    ScrollBar.vertical: ScrollBar {}

    delegate: Rectangle {
        id: card
        required property string groupId
        required property string title
        required property string recoverableText
        required property var memberIds
        required property var memberNames
        required property var memberFolders
        required property int index

        objectName: "groupCard" + index
        x: 16
        width: list.width - 32
        height: cardColumn.implicitHeight + 20
        radius: 8
        color: list.controller.inspectedGroupID === groupId ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.10) : CleanupTheme.panel
        border.color: list.controller.inspectedGroupID === groupId ? CleanupTheme.cyan : CleanupTheme.stroke

        TapHandler { onTapped: list.controller.selectGroup(card.groupId) }

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            RowLayout {
                Label {
                    text: card.title
                    font.bold: true
                    color: CleanupTheme.text
                    Layout.fillWidth: true
                }
                Label {
                    text: card.recoverableText
                    color: CleanupTheme.secondary
                    font.pixelSize: 11
                }
            }
            Repeater {
                model: card.memberIds
                delegate: CheckBox {
                    required property string modelData
                    required property int index
                    objectName: "asset_" + modelData
                    Layout.fillWidth: true
                    text: card.memberNames[index] + "  —  " + card.memberFolders[index]
                    checked: list.controller.isSelected(modelData, list.controller.selectionRevision)
                    onToggled: list.controller.toggleAsset(modelData)
                }
            }
        }
    }
}
