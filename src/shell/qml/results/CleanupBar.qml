pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The bar under the results: what the selection moves, its warning badges, and "Deselect all",
// "Move to Folder…" and "Move to Trash". One row when it fits the width, else the summary and
// badges above the buttons.
Rectangle {
    id: bar

    required property ResultsCleanupController controller
    readonly property var content: controller.cleanupBar
    readonly property bool wide: summary.implicitWidth + badges.implicitWidth + actions.implicitWidth + 3 * 14 + 12 <= width - 36

    objectName: "cleanupBar"
    color: CleanupTheme.material
    implicitHeight: layout.implicitHeight + 24

    Rectangle {
        width: parent.width
        height: 1
        color: CleanupTheme.stroke
    }

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        columns: bar.wide ? 4 : 3
        columnSpacing: bar.wide ? 14 : 12
        rowSpacing: 10

        ColumnLayout {
            id: summary
            spacing: 3
            Layout.alignment: bar.wide ? Qt.AlignVCenter : Qt.AlignTop
            Label {
                textFormat: Text.PlainText
                objectName: "barFilesLine"
                text: bar.content.filesLine ?? ""
                font.pixelSize: 13
                font.bold: true
                color: CleanupTheme.text
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                objectName: "barDetailLine"
                text: bar.content.detailLine ?? ""
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: bar.content.detailIsWarning ? CleanupTheme.red : CleanupTheme.secondary
                elide: Text.ElideRight
            }
        }
        Row {
            id: badges
            spacing: 8
            Layout.alignment: bar.wide ? Qt.AlignVCenter : Qt.AlignTop
            Repeater {
                model: bar.content.badges ?? []
                delegate: RiskBadge {
                    required property var modelData
                    required property int index
                    objectName: "riskBadge" + index
                    title: modelData.title
                    systemImage: modelData.systemImage
                    tint: CleanupTheme.named(modelData.tint)
                    label: modelData.label
                    Accessible.name: modelData.opensBundleReview ? modelData.accessibilityLabel : title + " " + label
                    Accessible.role: modelData.opensBundleReview ? Accessible.Button : Accessible.StaticText
                    TapHandler {
                        enabled: parent.modelData.opensBundleReview
                        onTapped: bar.controller.showsBundleReview = true
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: bar.wide ? 12 : 8
        }
        RowLayout {
            id: actions
            spacing: 8
            Layout.columnSpan: bar.wide ? 1 : 3
            Layout.fillWidth: !bar.wide
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter

            Item { Layout.fillWidth: !bar.wide }
            SymbolButton {
                objectName: "deselectAll"
                text: L10n.tr("Deselect all", L10n.revision)
                enabled: bar.content.canDeselectAll ?? false
                onClicked: bar.controller.clearCleanupSelection()
            }
            SymbolButton {
                objectName: "moveToFolder"
                text: L10n.tr("Move to Folder…", L10n.revision)
                symbol: "folder"
                enabled: bar.content.canMoveToFolder ?? false
                onClicked: bar.controller.moveToFolderFromCleanupBar()
            }
            // The help shows on hover also while the button is disabled.
            Item {
                objectName: "moveToTrashHelpArea"
                implicitWidth: moveToTrash.implicitWidth
                implicitHeight: moveToTrash.implicitHeight
                HoverHandler { id: trashHover }
                ToolTip.visible: trashHover.hovered
                ToolTip.delay: 600
                ToolTip.text: bar.content.moveToTrashHelp ?? ""
                SymbolButton {
                    id: moveToTrash
                    objectName: "moveToTrash"
                    anchors.fill: parent
                    text: L10n.tr("Move to Trash", L10n.revision)
                    symbol: "trash"
                    prominent: true
                    tint: CleanupTheme.red
                    enabled: bar.content.canMoveToTrash ?? false
                    Accessible.description: bar.content.moveToTrashHelp ?? ""
                    onClicked: bar.controller.moveToTrashFromCleanupBar()
                }
            }
        }
    }
}
