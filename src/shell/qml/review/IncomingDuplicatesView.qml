pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The "Added Files Review" window's content on the application-wide model: the folders with added
// duplicates, the events of the chosen folder, and the detail of the chosen event; the filter field,
// Refresh and the folder's Trash action above them; the Trash confirmation, the error alert and the
// folder comparison sheet over them.
Item {
    id: review
    objectName: "incomingDuplicatesView"

    required property ScanViewModel viewModel
    readonly property IncomingReviewController controller: IncomingReviewController {
        viewModel: review.viewModel
    }
    readonly property bool trashConfirmationShown: controller.hasPendingTrash
    readonly property bool errorShown: viewModel.errorMessage.length > 0
    readonly property bool mergeRecoveryShown: viewModel.mergeRecoveryMessage.length > 0
    readonly property bool comparisonShown: controller.comparison !== null

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: controller.refresh()
    onVisibleChanged: if (visible) controller.refresh()
    onTrashConfirmationShownChanged: trashConfirmationShown ? trashConfirmation.open() : trashConfirmation.close()
    onErrorShownChanged: errorShown ? errorAlert.open() : errorAlert.close()
    onMergeRecoveryShownChanged: mergeRecoveryShown ? mergeRecoveryAlert.open() : mergeRecoveryAlert.close()
    onComparisonShownChanged: comparisonShown ? comparisonSheet.open() : comparisonSheet.close()

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The toolbar: the title, the filter field, Refresh and the folder's Trash action.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 10
            Label {
                textFormat: Text.PlainText
                text: L10n.tr("Added Files", L10n.revision)
                font.pixelSize: 15
                font.bold: true
                color: CleanupTheme.text
            }
            Item { Layout.fillWidth: true }
            TextField {
                objectName: "filterField"
                Layout.preferredWidth: 260
                placeholderText: L10n.tr("Filter added files", L10n.revision)
                Accessible.name: placeholderText
                text: review.controller.searchText
                onTextEdited: review.controller.searchText = text
            }
            SymbolButton {
                objectName: "refreshButton"
                text: L10n.tr("Refresh", L10n.revision)
                symbol: "arrow.clockwise"
                onClicked: review.controller.refresh()
            }
            SymbolButton {
                objectName: "trashDirectoryButton"
                text: L10n.tr("Trash Recommended New Files", L10n.revision)
                symbol: "trash"
                tint: CleanupTheme.red
                enabled: review.controller.canTrashDirectory
                help: L10n.tr("Move only new files that Veradon recommends for Trash. Recommended keepers stay untouched.", L10n.revision)
                onClicked: review.controller.requestTrashDirectory()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: CleanupTheme.stroke }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // First column: the folders.
            Rectangle {
                Layout.preferredWidth: 260
                Layout.maximumWidth: 260
                Layout.fillHeight: true
                color: CleanupTheme.raised

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Label {
                        textFormat: Text.PlainText
                        Layout.margins: 10
                        text: L10n.tr("Directories", L10n.revision)
                        font.pixelSize: 11
                        font.bold: true
                        color: CleanupTheme.secondary
                    }
                    ListView {
                        id: directoryList
                        objectName: "directoryList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: review.controller.directoryRows
                        delegate: IncomingDirectoryRow {
                            width: ListView.view.width
                            selected: modelData.id === review.controller.selectedDirectoryID
                            onChosen: review.controller.chooseDirectory(modelData.id)
                        }
                    }
                }
                IncomingEmptyColumn {
                    objectName: "noDuplicatesPlaceholder"
                    anchors.fill: parent
                    visible: directoryList.count === 0
                    systemImage: "tray"
                    title: L10n.tr("No added duplicates", L10n.revision)
                    detail: L10n.tr("Files discovered by Veradon Monitor will stay here until you delete them from this review window.", L10n.revision)
                }
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: CleanupTheme.stroke }

            // Second column: the events of the shown folder.
            ColumnLayout {
                Layout.preferredWidth: 300
                Layout.maximumWidth: 300
                Layout.fillWidth: false
                Layout.fillHeight: true
                spacing: 0
                Label {
                    textFormat: Text.PlainText
                    objectName: "eventSectionTitle"
                    Layout.margins: 10
                    Layout.fillWidth: true
                    text: review.controller.eventSectionTitle
                    font.pixelSize: 11
                    font.bold: true
                    elide: Text.ElideMiddle
                    color: CleanupTheme.secondary
                }
                ListView {
                    objectName: "eventList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: review.controller.eventRows
                    delegate: IncomingEventRow {
                        width: ListView.view.width
                        selected: modelData.id === review.controller.selectedEventID
                        onChosen: review.controller.chooseEvent(modelData.id)
                        onRevealRequested: review.controller.revealNewFile(modelData.id)
                        onTrashRequested: review.controller.requestTrashNewFile(modelData.id)
                    }
                }
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: CleanupTheme.stroke }

            // Third column: the detail of the shown event.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                IncomingEmptyColumn {
                    objectName: "noFileSelected"
                    anchors.fill: parent
                    visible: !review.controller.hasSelectedEvent
                    systemImage: "rectangle.split.3x1"
                    title: L10n.tr("No file selected", L10n.revision)
                    detail: review.viewModel.incomingQueueSummary
                }
                IncomingDuplicateDetail {
                    objectName: "duplicateDetail"
                    anchors.fill: parent
                    visible: review.controller.hasSelectedEvent
                    controller: review.controller
                    viewModel: review.viewModel
                }
            }
        }
    }

    Alert {
        id: trashConfirmation
        objectName: "trashConfirmation"
        title: review.controller.pendingTrashTitle
        message: review.controller.pendingTrashMessage
        buttons: [{action: 1, title: L10n.tr("Move to Trash", L10n.revision), role: "destructive"},
                  {action: 0, title: L10n.tr("Cancel", L10n.revision), role: "cancel"}]
        onTriggered: action => {
            if (action === 1)
                review.controller.confirmTrash()
            else
                review.controller.cancelTrash()
        }
        onClosed: review.controller.cancelTrash()
    }

    Alert {
        id: errorAlert
        objectName: "errorAlert"
        title: L10n.tr("Veradon could not complete that action", L10n.revision)
        message: review.viewModel.errorMessage
        detail: review.viewModel.errorPath
        buttons: review.controller.errorAlertButtons
        onTriggered: review.controller.dismissError()
        onClosed: review.controller.dismissError()
    }

    // What the recovery of a folder merge a crash interrupted did, and where it left things.
    Alert {
        id: mergeRecoveryAlert
        objectName: "mergeRecoveryAlert"
        title: L10n.tr("Interrupted folder merge", L10n.revision)
        message: review.viewModel.mergeRecoveryMessage
        buttons: [{action: 0, title: L10n.tr("OK", L10n.revision), role: "plain"}]
        onTriggered: review.controller.dismissMergeRecoveryMessage()
        onClosed: review.controller.dismissMergeRecoveryMessage()
    }

    FolderComparisonSheet {
        id: comparisonSheet
        objectName: "comparisonSheet"
        controller: review.controller.comparison
        onClosed: review.controller.closeComparison()
    }
}
