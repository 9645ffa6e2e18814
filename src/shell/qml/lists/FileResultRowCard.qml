pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One copy in a group card: the selection glyph, the copy's name, status, folder, facts, tags and
// bundle, and the Keep and reveal actions. `modelData` is the presenter's row.
Rectangle {
    id: row

    required property var modelData
    required property string groupId
    required property FileResultsPresenter presenter
    readonly property string assetId: modelData.assetId

    objectName: "assetRow_" + assetId
    Accessible.role: Accessible.ListItem
    Accessible.name: modelData.rowLabel
    Keys.onUpPressed: event => event.accepted = KeyboardFocus.moveToRow(Window.activeFocusItem, "assetRow_", false)
    Keys.onDownPressed: event => event.accepted = KeyboardFocus.moveToRow(Window.activeFocusItem, "assetRow_", true)
    implicitHeight: layout.implicitHeight + 20
    radius: 7
    color: modelData.isSelected ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.07)
                                : "transparent"
    border.width: 1
    border.color: modelData.isSelected ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.3)
                                       : "transparent"

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 10

        // The check box; its help shows also while it is disabled.
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 24
            implicitHeight: 24
            ToolTip.visible: selectionHover.hovered
            ToolTip.text: row.modelData.selectionHelp
            ToolTip.delay: 500
            HoverHandler { id: selectionHover }

            AbstractButton {
                id: selectBox
                objectName: "select_" + row.assetId
                FocusFrame { shown: selectBox.visualFocus }
                anchors.fill: parent
                enabled: row.modelData.selectionEnabled
                Accessible.role: Accessible.CheckBox
                Accessible.name: row.modelData.selectionLabel
                Accessible.description: row.modelData.statusTitle + ". " + row.modelData.selectionHelp
                // Checkable, so that a screen reader hears whether the file is ticked; the tick
                // shown is the model's.
                checkable: true
                checked: row.modelData.isSelected
                onClicked: {
                    row.presenter.toggleAsset(row.groupId, row.assetId)
                    checked = Qt.binding(() => row.modelData.isSelected)
                }
                contentItem: SymbolIcon {
                    objectName: "glyph_" + row.assetId
                    name: row.modelData.glyph
                    color: CleanupTheme.named(row.modelData.glyphTint)
                    size: 24
                    opacity: (parent.enabled ? 1 : 0.55) * color.a
                }
            }
        }

        // The copy's facts; a click focuses its group.
        Item {
            objectName: "assetInfo_" + row.assetId
            Layout.fillWidth: true
            implicitHeight: info.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.displayName
            Accessible.description: row.modelData.statusTitle + ". " + row.modelData.infoHint
            TapHandler {
                onTapped: row.presenter.selectGroup(row.groupId)
            }

            ColumnLayout {
                id: info
                width: parent.width
                spacing: 6

                // The name and the status pill share a line while they fit; on a narrow window the
                // pill goes under the name, and shrinks to the column rather than run under the Keep
                // button.
                Flow {
                    id: nameLine
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, layout.width * 0.4, parent.width)
                        text: row.modelData.displayName
                        color: CleanupTheme.text
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    AssetStatusPill {
                        objectName: "status_" + row.assetId
                        title: row.modelData.statusTitle
                        systemImage: row.modelData.statusImage
                        tint: CleanupTheme.named(row.modelData.statusTint)
                        maximumWidth: Math.min(260, nameLine.width)
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.modelData.folderPath
                    color: CleanupTheme.muted
                    font.pixelSize: 11
                    elide: Text.ElideMiddle
                    ToolTip.visible: pathHover.hovered && truncated
                    ToolTip.text: row.modelData.folderPath
                    HoverHandler { id: pathHover }
                    Accessible.ignored: true
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.modelData.metadataSummary
                    elide: Text.ElideRight
                    color: CleanupTheme.secondary
                    font.pixelSize: 11
                    Accessible.ignored: true
                }
                FinderTagsView {
                    Layout.fillWidth: true
                    visible: row.modelData.tags.length > 0
                    tags: row.modelData.tags
                }
                BundleBadge {
                    visible: row.modelData.isInBundle
                    displayName: row.modelData.bundleName
                    accessibilityLabel: row.modelData.bundleAccessibilityLabel
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.leftMargin: 8
            spacing: 8

            Button {
                objectName: "keep_" + row.assetId
                Layout.alignment: Qt.AlignRight
                visible: row.modelData.showsKeep
                text: L10n.tr("Keep", L10n.revision)
                Accessible.name: row.modelData.keepLabel
                ToolTip.visible: hovered
                ToolTip.text: row.modelData.keepHelp
                ToolTip.delay: 500
                onClicked: row.presenter.makeKeeper(row.groupId, row.assetId)
            }
            ToolButton {
                id: revealButton
                objectName: "reveal_" + row.assetId
                FocusFrame { shown: revealButton.visualFocus }
                Layout.alignment: Qt.AlignRight
                Accessible.name: row.modelData.revealHelp
                ToolTip.visible: hovered
                ToolTip.text: row.modelData.revealHelp
                ToolTip.delay: 500
                onClicked: row.presenter.reveal(row.groupId, row.assetId)
                contentItem: SymbolIcon {
                    name: "magnifyingglass"
                    color: CleanupTheme.secondary
                    size: 16
                }
            }
        }
    }
}
