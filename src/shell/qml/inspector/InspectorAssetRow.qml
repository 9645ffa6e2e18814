pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One copy in the proof inspector: selection glyph and name, status, folder (selectable), quality,
// size and bit rate, tags, bundle, and the Keep, Show and folder-protection actions. "Protect folder"
// only asks the inspector to confirm; only the confirmation's "Protect Folder" protects.
Item {
    id: row

    required property var modelData
    required property ProofInspectorPresenter presenter
    readonly property string assetId: modelData.assetId

    // "Protect folder" was clicked: the inspector asks before it protects.
    signal protectRequested()

    objectName: "inspectorRow_" + assetId
    Accessible.role: Accessible.ListItem
    Accessible.name: modelData.rowLabel
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        width: Math.min(row.width, column.implicitWidth + 24)
        implicitHeight: column.implicitHeight + 24
        radius: 8
        color: CleanupTheme.raised
        border.color: CleanupTheme.stroke

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: row.width - 24
            spacing: 8

            RowLayout {
                spacing: 9
                Item {
                    implicitWidth: 22
                    implicitHeight: 22
                    ToolTip.visible: selectionHover.hovered
                    ToolTip.text: row.modelData.selectionHelp
                    ToolTip.delay: 500
                    HoverHandler { id: selectionHover }
                    AbstractButton {
                        id: selectBox
                        objectName: "inspectorSelect_" + row.assetId
                        FocusFrame { shown: selectBox.visualFocus }
                        anchors.fill: parent
                        enabled: row.modelData.selectionEnabled
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: row.modelData.selectionLabel
                        Accessible.description: row.modelData.statusTitle + ". " + row.modelData.selectionHelp
                        checkable: true
                        checked: row.modelData.isSelected
                        onClicked: {
                            row.presenter.toggle(row.assetId)
                            checked = Qt.binding(() => row.modelData.isSelected)
                        }
                        contentItem: SymbolIcon {
                            objectName: "inspectorGlyph_" + row.assetId
                            name: row.modelData.glyph
                            color: CleanupTheme.named(row.modelData.glyphTint)
                            size: 22
                            opacity: (parent.enabled ? 1 : 0.55) * color.a
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.modelData.displayName
                    color: CleanupTheme.text
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    elide: Text.ElideRight
                }
            }
            AssetStatusPill {
                objectName: "inspectorStatus_" + row.assetId
                title: row.modelData.statusTitle
                systemImage: row.modelData.statusImage
                tint: CleanupTheme.named(row.modelData.statusTint)
            }
            TextEdit {
                textFormat: TextEdit.PlainText
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                text: row.modelData.folderPath
                color: CleanupTheme.secondary
                font.pixelSize: 11
            }
            QualityCell {
                resolution: row.modelData.resolution
                codec: row.modelData.codec
                duration: row.modelData.duration
            }
            Label {
                textFormat: Text.PlainText
                text: row.modelData.sizeAndBitrate
                color: CleanupTheme.secondary
                font.pixelSize: 11
            }
            FinderTagsView {
                Layout.fillWidth: true
                tags: row.modelData.tags
                noTagsText: row.modelData.noTagsText
            }
            BundleBadge {
                visible: row.modelData.isInBundle
                displayName: row.modelData.bundleName
                accessibilityLabel: row.modelData.bundleAccessibilityLabel
            }
            ColumnLayout {
                spacing: 8
                Button {
                    objectName: "inspectorKeep_" + row.assetId
                    enabled: row.modelData.keepEnabled
                    text: L10n.tr("Keep", L10n.revision)
                    Accessible.name: row.modelData.keepLabel
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.tr("Keep this copy and select a different duplicate for cleanup.", L10n.revision)
                    ToolTip.delay: 500
                    onClicked: row.presenter.makeKeeper(row.assetId)
                }
                Button {
                    objectName: "inspectorShow_" + row.assetId
                    text: L10n.tr("Show", L10n.revision)
                    icon.source: "image://symbol/magnifyingglass/" + String(CleanupTheme.text).substring(1, 7)
                    Accessible.name: row.modelData.revealHelp
                    ToolTip.visible: hovered
                    ToolTip.text: row.modelData.revealHelp
                    ToolTip.delay: 500
                    onClicked: row.presenter.reveal(row.assetId)
                }
                Button {
                    objectName: "inspectorProtection_" + row.assetId
                    readonly property bool unprotects: row.modelData.isProtected
                    text: unprotects ? L10n.tr("Unprotect folder", L10n.revision) : L10n.tr("Protect folder", L10n.revision)
                    Accessible.name: unprotects ? row.modelData.unprotectFolderLabel : row.modelData.protectFolderLabel
                    icon.source: "image://symbol/" + (unprotects ? "lock.open" : "lock") + "/"
                                 + String(CleanupTheme.text).substring(1, 7)
                    ToolTip.visible: hovered
                    ToolTip.text: unprotects ? L10n.tr("Allow Smart Select to consider files in this folder again.", L10n.revision)
                                             : L10n.tr("Keep every file in this folder out of automatic selection.", L10n.revision)
                    ToolTip.delay: 500
                    onClicked: unprotects ? row.presenter.unprotectFolder(row.assetId) : row.protectRequested()
                }
            }
        }
    }

}
