pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The folder comparison sheet: the verdict with its counts, the two folders, the status filter, the
// table of relative paths, and the two merge cards with the whole-folder Trash action; over it the
// merge and Trash confirmations and the merge result. `controller` holds one presentation's state.
Sheet {
    id: sheet

    property FolderComparisonController controller
    readonly property bool mergeConfirmationShown: controller !== null && controller.hasPendingMerge
    readonly property bool trashConfirmationShown: controller !== null && controller.confirmsIncomingFolderTrash
    readonly property bool mergeResultShown: controller !== null && controller.hasMergeResult

    title: L10n.tr("Compare Folders", L10n.revision)
    minimumWidth: 1040
    minimumHeight: 720

    onMergeConfirmationShownChanged: mergeConfirmationShown ? mergeConfirmation.open() : mergeConfirmation.close()
    onTrashConfirmationShownChanged: trashConfirmationShown ? trashConfirmation.open() : trashConfirmation.close()
    onMergeResultShownChanged: mergeResultShown ? mergeResult.open() : mergeResult.close()

    // The content of the presented comparison (none while no comparison is presented).
    Repeater {
        model: sheet.controller !== null ? [sheet.controller] : []
        delegate: ColumnLayout {
            id: body
            required property var modelData
            readonly property FolderComparisonController c: modelData
            width: sheet.availableWidth
            height: sheet.availableHeight
            spacing: 0

            // Header: the title, the close button and the verdict card.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 14
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        textFormat: Text.PlainText
                        text: L10n.tr("Compare Folders", L10n.revision)
                        font.pixelSize: 22
                        font.bold: true
                        color: CleanupTheme.text
                    }
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        id: closeButton
                        objectName: "closeComparisonButton"
                        FocusFrame { shown: closeButton.visualFocus }
                        Accessible.name: L10n.tr("Close", L10n.revision)
                        contentItem: SymbolIcon { name: "xmark.circle.fill"; size: 20; color: CleanupTheme.secondary }
                        onClicked: sheet.close()
                    }
                }
                Rectangle {
                    id: verdictCard
                    objectName: "comparisonVerdict"
                    readonly property color tint: body.c.differs ? CleanupTheme.orange : CleanupTheme.green
                    Layout.fillWidth: true
                    implicitHeight: verdictRow.implicitHeight + 28
                    radius: 10
                    color: CleanupTheme.panel
                    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
                    RowLayout {
                        id: verdictRow
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 14
                        Rectangle {
                            implicitWidth: 44
                            implicitHeight: 44
                            radius: 22
                            color: Qt.rgba(verdictCard.tint.r, verdictCard.tint.g, verdictCard.tint.b, 0.15)
                            SymbolIcon {
                                objectName: "verdictIcon"
                                anchors.centerIn: parent
                                name: body.c.differs ? "exclamationmark.triangle.fill" : "checkmark.seal.fill"
                                size: 22
                                color: body.c.differs ? CleanupTheme.orange : CleanupTheme.green
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                textFormat: Text.PlainText
                                objectName: "verdictTitle"
                                text: body.c.verdictTitle
                                font.pixelSize: 18
                                font.bold: true
                                color: CleanupTheme.text
                            }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "verdictDetail"
                                Layout.fillWidth: true
                                text: body.c.verdictDetail
                                wrapMode: Text.Wrap
                                color: CleanupTheme.secondary
                            }
                        }
                        ColumnLayout {
                            spacing: 6
                            SummaryPill { Layout.alignment: Qt.AlignRight; title: L10n.tr("Different", L10n.revision); value: String(body.c.differentCount); tint: CleanupTheme.orange }
                            SummaryPill { Layout.alignment: Qt.AlignRight; title: L10n.tr("Same", L10n.revision); value: String(body.c.sameCount); tint: CleanupTheme.green }
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: CleanupTheme.stroke }

            // The two folders and the status filter.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    FolderHeaderPill {
                        objectName: "incomingFolderPill"
                        Layout.fillWidth: true
                        title: L10n.tr("New folder", L10n.revision)
                        path: body.c.incomingPath
                        tint: CleanupTheme.orange
                        onRevealRequested: body.c.reveal("incoming")
                    }
                    SymbolIcon { name: "arrow.left.arrow.right"; color: CleanupTheme.secondary }
                    FolderHeaderPill {
                        objectName: "existingFolderPill"
                        Layout.fillWidth: true
                        title: L10n.tr("Existing folder", L10n.revision)
                        path: body.c.existingPath
                        tint: CleanupTheme.blue
                        onRevealRequested: body.c.reveal("existing")
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        textFormat: Text.PlainText
                        text: L10n.tr("Show in the list:", L10n.revision)
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: CleanupTheme.secondary
                    }
                    Repeater {
                        model: body.c.statusFilters
                        delegate: CheckBox {
                            required property var modelData
                            objectName: "statusFilter_" + modelData.status
                            checked: modelData.checked
                            text: modelData.title
                            onToggled: body.c.setStatusShown(modelData.status, checked)
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: L10n.tr("Equal files match by size and full content hash.", L10n.revision)
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        color: CleanupTheme.secondary
                    }
                }
            }

            // The table.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 8
                Label { textFormat: Text.PlainText; Layout.preferredWidth: 130; text: L10n.tr("State", L10n.revision); font.bold: true; color: CleanupTheme.secondary }
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: L10n.tr("Relative path", L10n.revision); font.bold: true; color: CleanupTheme.secondary }
                Label { textFormat: Text.PlainText; Layout.preferredWidth: 150; text: L10n.tr("New", L10n.revision); font.bold: true; color: CleanupTheme.secondary }
                Label { textFormat: Text.PlainText; Layout.preferredWidth: 150; text: L10n.tr("Existing", L10n.revision); font.bold: true; color: CleanupTheme.secondary }
            }
            ListView {
                objectName: "comparisonTable"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                clip: true
                model: body.c.rows
                delegate: RowLayout {
                    id: tableRow
                    required property var modelData
                    readonly property color tint: tableRow.modelData.status === "equal" ? CleanupTheme.green
                        : tableRow.modelData.status === "changed" ? CleanupTheme.purple
                        : tableRow.modelData.status === "onlyIncoming" ? CleanupTheme.orange : CleanupTheme.blue
                    width: ListView.view.width
                    height: 40
                    spacing: 8
                    RowLayout {
                        Layout.preferredWidth: 130
                        Layout.maximumWidth: 130
                        spacing: 5
                        SymbolIcon { name: tableRow.modelData.icon; color: tableRow.tint }
                        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: tableRow.modelData.title; elide: Text.ElideRight; color: tableRow.tint }
                    }
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: tableRow.modelData.path; elide: Text.ElideMiddle; color: CleanupTheme.text }
                    ColumnLayout {
                        Layout.preferredWidth: 150
                        spacing: 1
                        Label { textFormat: Text.PlainText; text: tableRow.modelData.newSize; font.pixelSize: 11; font.weight: Font.DemiBold; color: CleanupTheme.text }
                        Label { textFormat: Text.PlainText; visible: text.length > 0; text: tableRow.modelData.newDate; font.pixelSize: 10; color: CleanupTheme.secondary }
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 150
                        spacing: 1
                        Label { textFormat: Text.PlainText; text: tableRow.modelData.existingSize; font.pixelSize: 11; font.weight: Font.DemiBold; color: CleanupTheme.text }
                        Label { textFormat: Text.PlainText; visible: text.length > 0; text: tableRow.modelData.existingDate; font.pixelSize: 10; color: CleanupTheme.secondary }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: CleanupTheme.stroke }

            // The footer: the merge cards, the whole-folder Trash action and the merge's progress.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: footerRow.implicitHeight + 28
                color: CleanupTheme.material
                radius: 10
                RowLayout {
                    id: footerRow
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 12
                    // The cards bind only their own row and take their enabled state from this row:
                    // after the comparison closes, the cards (an inner repeater's items) live on until
                    // their deferred deletion, which may come after the controller's, and a binding of
                    // theirs on the controller would then read null.
                    RowLayout {
                        objectName: "mergeCards"
                        Layout.fillWidth: true
                        spacing: 12
                        enabled: !body.c.isMerging
                        Repeater {
                            model: body.c.mergeCards
                            delegate: MergeActionCard {
                                required property var modelData
                                objectName: "mergeCard_" + modelData.side
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                title: modelData.title
                                detail: modelData.detail
                                systemImage: modelData.icon
                                tint: modelData.side === "existing" ? CleanupTheme.blue : CleanupTheme.orange
                                isPrimary: modelData.primary
                                onClicked: body.c.chooseMergeTarget(modelData.side)
                            }
                        }
                    }
                    ColumnLayout {
                        spacing: 4
                        SymbolButton {
                            objectName: "trashWholeFolderButton"
                            text: L10n.tr("Trash Whole New Folder", L10n.revision)
                            symbol: "folder.badge.minus"
                            tint: CleanupTheme.red
                            enabled: !body.c.isMerging
                            onClicked: body.c.requestIncomingFolderTrash()
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.preferredWidth: 200
                            Layout.maximumWidth: 200
                            text: L10n.tr("Use this only when the whole new folder is unwanted.", L10n.revision)
                            font.pixelSize: 10
                            wrapMode: Text.Wrap
                            color: CleanupTheme.secondary
                        }
                    }
                    BusyIndicator {
                        objectName: "mergeProgress"
                        visible: body.c.isMerging
                        running: visible
                        implicitWidth: 22
                        implicitHeight: 22
                    }
                    // How far the running merge got, and its Cancel (the merge then rolls back).
                    ColumnLayout {
                        objectName: "mergeProgressPanel"
                        visible: body.c.isMerging
                        spacing: 4
                        Layout.preferredWidth: 200
                        Layout.maximumWidth: 200
                        Label {
                            objectName: "mergeProgressText"
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: body.c.mergeProgressText
                            font.pixelSize: 11
                            elide: Text.ElideRight
                            color: CleanupTheme.secondary
                        }
                        ProgressBar {
                            objectName: "mergeProgressBar"
                            Layout.fillWidth: true
                            from: 0
                            to: 1
                            value: Math.max(0, body.c.mergeProgressFraction)
                            Accessible.name: body.c.mergeProgressText
                        }
                        SymbolButton {
                            objectName: "cancelMergeButton"
                            text: L10n.tr("Cancel", L10n.revision)
                            symbol: "xmark"
                            enabled: body.c.canCancelRunningMerge
                            onClicked: body.c.cancelRunningMerge()
                        }
                    }
                }
            }
        }
    }

    Alert {
        id: mergeConfirmation
        objectName: "mergeConfirmation"
        title: L10n.tr("Merge folders?", L10n.revision)
        message: sheet.controller ? sheet.controller.mergeConfirmationMessage : ""
        buttons: [{action: 1, title: L10n.tr("Merge", L10n.revision), role: "destructive"},
                  {action: 0, title: L10n.tr("Cancel", L10n.revision), role: "cancel"}]
        onTriggered: action => {
            if (!sheet.controller)
                return
            if (action === 1)
                sheet.controller.confirmMerge()
            else
                sheet.controller.cancelMerge()
        }
        onClosed: if (sheet.controller) sheet.controller.cancelMerge()
    }
    Alert {
        id: trashConfirmation
        objectName: "folderTrashConfirmation"
        title: L10n.tr("Move new folder to Trash?", L10n.revision)
        message: sheet.controller ? sheet.controller.incomingPath : ""
        buttons: [{action: 1, title: L10n.tr("Move to Trash", L10n.revision), role: "destructive"},
                  {action: 0, title: L10n.tr("Cancel", L10n.revision), role: "cancel"}]
        onTriggered: action => {
            if (!sheet.controller)
                return
            if (action === 1)
                sheet.controller.confirmIncomingFolderTrash()
            else
                sheet.controller.cancelIncomingFolderTrash()
        }
        onClosed: if (sheet.controller) sheet.controller.cancelIncomingFolderTrash()
    }
    Alert {
        id: mergeResult
        objectName: "mergeResultAlert"
        title: L10n.tr("Folders merged", L10n.revision)
        message: sheet.controller ? sheet.controller.mergeResultMessage : ""
        buttons: [{action: 0, title: L10n.tr("Done", L10n.revision), role: "plain"}]
        onTriggered: if (sheet.controller) sheet.controller.acknowledgeMergeResult()
        onClosed: if (sheet.controller && sheet.controller.hasMergeResult) sheet.controller.acknowledgeMergeResult()
    }
}
