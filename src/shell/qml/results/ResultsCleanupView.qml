pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The results and cleanup screen of a main window: header, controls, the bundle warning, the result
// list of the current mode beside the comparison column, busy cards, and the cleanup bar; over it
// the archive export card and the move confirmation. The window hosts the cleanup report, whose
// controller hands this screen a confirmation prepared from the report.
Item {
    id: screen

    required property ScanViewModel viewModel
    // Off where the window's toolbar holds the search field.
    property bool showsSearchField: true
    // The window's cleanup report (null where no window hosts one).
    property CleanupReportController reportController: null
    readonly property ResultsCleanupController controller: ResultsCleanupController {
        model: screen.viewModel
        reportController: screen.reportController
    }
    readonly property var exportCard: controller.exportCard
    readonly property bool confirmationShown: controller.hasPendingConfirmation

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    onConfirmationShownChanged: confirmationShown ? confirmation.open() : confirmation.close()

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }

    ColumnLayout {
        objectName: "resultsStack"
        anchors.fill: parent
        spacing: 0
        clip: true
        enabled: screen.controller.screenEnabled

        // The search field's row, when no window toolbar holds the field.
        Rectangle {
            visible: screen.showsSearchField
            Layout.fillWidth: true
            implicitHeight: 44
            color: CleanupTheme.base
            TextField {
                objectName: "searchField"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 280
                placeholderText: L10n.tr("Search names, folders, tags, bundles", L10n.revision)
                Accessible.name: placeholderText
                text: screen.controller.searchText
                onTextEdited: screen.controller.searchText = text
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: CleanupTheme.stroke
            }
        }

        ResultsHeader {
            Layout.fillWidth: true
            controller: screen.controller
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        ResultControls {
            Layout.fillWidth: true
            controller: screen.controller
        }
        BundleWarning {
            Layout.fillWidth: true
            visible: screen.controller.showsBundleWarning
            controller: screen.controller
        }
        ScanWarning {
            Layout.fillWidth: true
            visible: screen.controller.scanWarningText !== ""
            text: screen.controller.scanWarningText
        }

        Item {
            id: workspace
            objectName: "workspace"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // F6 (or Shift+F6) moves the focus from the result list to the comparison column's
            // frames, and back to the control of the list it came from (else the list's first), so
            // the frames are one key away however long the list; a screen reader hears the control
            // reached. Keys the focused control leaves come up here.
            property Item listFocus: null
            function within(item: Item, container: Item): bool {
                for (let at = item; at; at = at.parent) {
                    if (at === container)
                        return true
                }
                return false
            }
            function jump(): bool {
                const focused = screen.Window.activeFocusItem
                if (workspace.within(focused, inspectorColumn)) {
                    const back = workspace.listFocus && workspace.listFocus.visible && workspace.listFocus.enabled
                                 && workspace.within(workspace.listFocus, lists) ? workspace.listFocus
                                                                                 : lists.nextItemInFocusChain(true)
                    if (!back || !workspace.within(back, lists))
                        return false
                    back.forceActiveFocus(Qt.TabFocusReason)
                    return true
                }
                if (!inspectorColumn.visible)
                    return false
                const frames = inspector.focusTarget
                if (!frames)
                    return false
                if (workspace.within(focused, lists))
                    workspace.listFocus = focused
                frames.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
            Keys.onPressed: event => {
                if (event.key === Qt.Key_F6 && !(event.modifiers & ~(Qt.ShiftModifier | Qt.KeypadModifier)))
                    event.accepted = workspace.jump()
            }

            RowLayout {
                anchors.fill: parent
                spacing: 0

                StackLayout {
                    id: lists
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: screen.controller.mode

                    FileResultsView { controller: screen.controller }
                    FolderResultsView { controller: screen.controller }
                    BundleResultsView { controller: screen.controller }
                }
                Rectangle {
                    id: inspectorColumn
                    objectName: "inspectorColumn"
                    visible: screen.controller.showsInspector
                    Layout.fillHeight: true
                    Layout.minimumWidth: 360
                    Layout.preferredWidth: 400
                    Layout.maximumWidth: 540
                    color: CleanupTheme.panel
                    ProofInspectorView {
                        id: inspector
                        anchors.fill: parent
                        controller: screen.controller
                    }
                    Rectangle {
                        width: 1
                        height: parent.height
                        color: CleanupTheme.stroke
                    }
                }
            }

            Repeater {
                model: screen.controller.overlays
                delegate: ResultBusyOverlay {
                    required property var modelData
                    required property int index
                    objectName: "busyOverlay" + index
                    anchors.fill: parent
                    title: modelData.title
                    detail: modelData.detail
                    blocksInput: modelData.blocksInput
                }
            }
        }

        CleanupBar {
            Layout.fillWidth: true
            controller: screen.controller
        }
    }

    ScanArchiveProgressView {
        objectName: "exportCard"
        anchors.fill: parent
        visible: screen.controller.showsExportCard
        title: screen.exportCard.title ?? ""
        status: screen.exportCard.status ?? ""
        progress: screen.exportCard.progress ?? 0
        progressLabel: screen.exportCard.accessibilityLabel ?? ""
        percentText: screen.exportCard.percentText ?? ""
    }

    Alert {
        id: confirmation
        objectName: "confirmationAlert"
        title: screen.controller.alertTitle
        message: screen.controller.alertMessage
        buttons: screen.controller.alertButtons
        onTriggered: action => screen.controller.triggerAlertButton(action)
        onClosed: screen.controller.alertClosed()
    }

    SmartSelectHelpView { controller: screen.controller }
    ProtectedFoldersView { controller: screen.controller }
    BundleReviewView { controller: screen.controller }
    TrashSelectionReviewView { controller: screen.controller }
}
