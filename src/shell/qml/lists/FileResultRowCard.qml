pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import veradon

// One copy in a group card: the selection glyph, the copy's name, status, folder, facts, tags and
// bundle, and the Keep and reveal actions, as the presenter's row gives them.
Rectangle {
    id: row

    required property string groupId
    required property string assetId
    required property FileResultsPresenter presenter
    // Empty once the copy is no longer listed (or the presenter has gone), while the list drops it.
    readonly property var content: presenter ? presenter.row(groupId, assetId, presenter.revision) : ({})

    objectName: "assetRow_" + assetId
    Accessible.role: Accessible.ListItem
    Accessible.name: content.rowLabel ?? ""
    readonly property bool isSelected: content.isSelected ?? false
    radius: 7
    color: isSelected ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.07) : "transparent"
    border.width: 1
    border.color: isSelected ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.3) : "transparent"

    // Every size below follows from the row's width and its own texts as soon as the row is made,
    // with no layout pass afterwards: the list places a row at the height it will keep. The parts
    // are anchored to the row's sides, so that right to left the tick box stands at the right edge
    // and the actions at the left.
    readonly property real padding: 10
    readonly property real infoX: padding + selection.width + 10
    // On a narrow row the actions go under the facts, side by side, rather than over them.
    readonly property bool actionsBelow: width - infoX - padding - 18 - actions.besideWidth < 160
    readonly property real infoWidth: Math.max(0, width - infoX - padding - (actionsBelow ? 0 : 18 + actions.width))
    implicitHeight: Math.max(selection.height, actionsBelow ? info.height + 8 + actions.height
                                                            : Math.max(info.height, actions.height)) + 2 * padding

    // The check box; its help shows also while it is disabled.
    Item {
        id: selection
        anchors.left: parent.left
        anchors.leftMargin: row.padding
        y: row.padding
        width: 24
        height: 24
        ToolTip.visible: selectionHover.hovered
        ToolTip.text: row.content.selectionHelp ?? ""
        ToolTip.delay: 500
        HoverHandler { id: selectionHover }

        AbstractButton {
            id: selectBox
            objectName: "select_" + row.assetId
            FocusFrame { shown: selectBox.visualFocus }
            anchors.fill: parent
            enabled: row.content.selectionEnabled ?? false
            Accessible.role: Accessible.CheckBox
            Accessible.name: row.content.selectionLabel ?? ""
            Accessible.description: (row.content.statusTitle ?? "") + ". " + (row.content.selectionHelp ?? "")
            // Checkable, so that a screen reader hears whether the file is ticked; the tick
            // shown is the model's.
            checkable: true
            checked: row.isSelected
            onClicked: {
                row.presenter.toggleAsset(row.groupId, row.assetId)
                checked = Qt.binding(() => row.isSelected)
            }
            contentItem: SymbolIcon {
                objectName: "glyph_" + row.assetId
                name: row.content.glyph ?? ""
                color: CleanupTheme.named(row.content.glyphTint ?? "")
                size: 24
                opacity: (parent.enabled ? 1 : 0.55) * color.a
            }
        }
    }

    // The copy's facts; a click focuses its group.
    Item {
        id: info
        objectName: "assetInfo_" + row.assetId
        anchors.left: parent.left
        anchors.leftMargin: row.infoX
        y: row.padding
        width: row.infoWidth
        height: facts.height
        Accessible.role: Accessible.Button
        Accessible.name: row.content.displayName ?? ""
        Accessible.description: (row.content.statusTitle ?? "") + ". " + (row.content.infoHint ?? "")
        TapHandler {
            onTapped: row.presenter.selectGroup(row.groupId)
        }

        Column {
            id: facts
            width: parent.width
            spacing: 6

            // The name and the status pill share a line while the whole name fits beside the pill;
            // otherwise the pill goes under the name, which then has the line to itself (a name
            // longer than the whole line shrinks a little, then is cut short).
            Item {
                id: nameLine
                readonly property bool pillBelow: name.implicitWidth + 8 + status.implicitWidth > width
                width: parent.width
                height: pillBelow ? name.height + 6 + status.implicitHeight : Math.max(name.height, status.implicitHeight)

                Label {
                    id: name
                    objectName: "assetName_" + row.assetId
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.verticalCenter: nameLine.pillBelow ? undefined : parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width)
                    // one line at the name's own size, however far a long name shrinks to fit
                    height: nameMetrics.height
                    verticalAlignment: Text.AlignVCenter
                    text: row.content.displayName ?? ""
                    color: CleanupTheme.text
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    elide: Text.ElideRight
                    Accessible.ignored: true
                    FontMetrics {
                        id: nameMetrics
                        font: name.font
                    }
                }
                AssetStatusPill {
                    id: status
                    objectName: "status_" + row.assetId
                    anchors.left: parent.left
                    anchors.leftMargin: nameLine.pillBelow ? 0 : name.width + 8
                    y: nameLine.pillBelow ? name.height + 6 : (nameLine.height - height) / 2
                    maximumWidth: Math.max(40, nameLine.width)
                    height: implicitHeight
                    title: row.content.statusTitle ?? ""
                    systemImage: row.content.statusImage ?? ""
                    tint: CleanupTheme.named(row.content.statusTint ?? "")
                }
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: row.content.folderPath ?? ""
                color: CleanupTheme.muted
                font.pixelSize: 11
                elide: Text.ElideMiddle
                ToolTip.visible: pathHover.hovered && truncated
                ToolTip.text: row.content.folderPath ?? ""
                HoverHandler { id: pathHover }
                Accessible.ignored: true
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: row.content.metadataSummary ?? ""
                elide: Text.ElideRight
                color: CleanupTheme.secondary
                font.pixelSize: 11
                Accessible.ignored: true
            }
            FinderTagsView {
                width: parent.width
                height: implicitHeight
                visible: (row.content.tags ?? []).length > 0
                tags: row.content.tags ?? []
            }
            BundleBadge {
                width: Math.min(implicitWidth, parent.width)
                height: implicitHeight
                visible: row.content.isInBundle ?? false
                displayName: row.content.bundleName ?? ""
                accessibilityLabel: row.content.bundleAccessibilityLabel ?? ""
            }
        }
    }

    // Keep above the reveal button against the row's trailing edge; side by side under the facts
    // on a narrow row.
    Item {
        id: actions
        readonly property real besideWidth: Math.max(keep.visible ? keep.implicitWidth : 0, revealButton.implicitWidth)
        readonly property real keepSpace: keep.visible ? (row.actionsBelow ? keep.implicitWidth : keep.implicitHeight) + 8 : 0
        anchors.right: parent.right
        anchors.rightMargin: row.padding
        y: row.actionsBelow ? info.y + info.height + 8 : row.padding
        width: row.actionsBelow ? keepSpace + revealButton.implicitWidth : besideWidth
        height: row.actionsBelow ? Math.max(keep.visible ? keep.implicitHeight : 0, revealButton.implicitHeight)
                                 : keepSpace + revealButton.implicitHeight

        Button {
            id: keep
            objectName: "keep_" + row.assetId
            // Anchored, as the reveal button is, so that right to left both mirror together.
            anchors.left: row.actionsBelow ? parent.left : undefined
            anchors.right: row.actionsBelow ? undefined : parent.right
            visible: row.content.showsKeep ?? false
            text: L10n.tr("Keep", L10n.revision)
            Accessible.name: row.content.keepLabel ?? ""
            ToolTip.visible: hovered
            ToolTip.text: row.content.keepHelp ?? ""
            ToolTip.delay: 500
            onClicked: row.presenter.makeKeeper(row.groupId, row.assetId)
            // The row stays while its file becomes the keeper and the button goes: the focus the
            // button had stays in the row, on the reveal button.
            onVisibleChanged: if (!visible && activeFocus && row.visible) revealButton.forceActiveFocus(focusReason)
        }
        ToolButton {
            id: revealButton
            objectName: "reveal_" + row.assetId
            FocusFrame { shown: revealButton.visualFocus }
            anchors.right: parent.right
            y: row.actionsBelow ? 0 : actions.keepSpace
            Accessible.name: row.content.revealHelp ?? ""
            ToolTip.visible: hovered
            ToolTip.text: row.content.revealHelp ?? ""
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
