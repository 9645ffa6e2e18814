pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import veradon

// The content of a main window: the toolbar, the sidebar with the folders, the results line and the
// scan guide, and the detail column with the results, the live dashboard, the no-results screen or
// the start screen; the whole content is a drop target for folders; the archive progress card or
// the drop overlay covers it; the "Scan issue" and resume alerts open over it, and the cleanup report
// (hosted here, so that it outlives a results screen its move emptied).
Item {
    id: content

    required property ScanViewModel viewModel
    property bool restoresLastAnalysis: false
    readonly property ContentViewController controller: ContentViewController {
        model: content.viewModel
        restoresLastAnalysis: content.restoresLastAnalysis
    }
    readonly property CleanupReportController reportController: CleanupReportController {
        model: content.viewModel
    }
    readonly property bool reportShown: reportController.hasReport
    readonly property bool hasResults: controller.hasResults
    // The narrowest content whose toolbar shows every item and whose result rows keep the Keep and
    // reveal buttons beside a file's name and status with the inspector open: 940 px for the detail
    // column, and the sidebar's least width beside it while it is shown.
    readonly property int minimumWidth: 940 + (sidebar.visible ? sidebar.SplitView.minimumWidth + 4 : 0)
    readonly property color tint: hasResults ? CleanupTheme.text : CendrelTheme.textPrimary

    // The toolbar's window items; the application opens those windows.
    signal addedFilesRequested()
    signal settingsRequested()

    Component.onCompleted: {
        controller.contentShown()
        syncAlerts()
    }
    onReportShownChanged: reportShown ? reportSheet.open() : reportSheet.close()

    // The alerts open over the window, once the content is in one.
    Window.onWindowChanged: alertSync.restart()

    // The popup learns of the window after this item does.
    Timer {
        id: alertSync
        interval: 0
        onTriggered: content.syncAlerts()
    }

    function syncAlerts() {
        if (!content.Window.window) return
        if (content.reportShown && !reportSheet.opened) reportSheet.open()
        if (!alert.opened && controller.alertPending) {
            alert.open()
            if (alert.opened) controller.alertShown()
        } else if (alert.opened && !controller.alertStillWanted) {
            alert.close()
        }
    }

    Connections {
        target: content.controller
        function onStateChanged() { content.syncAlerts() }
    }

    // Background: the theme's radial gradient until results exist, then the window colour.
    Rectangle {
        anchors.fill: parent
        visible: content.hasResults
        color: CleanupTheme.base
    }
    Shape {
        id: backdrop
        anchors.fill: parent
        visible: !content.hasResults
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: backdrop.width / 2
                centerY: backdrop.height / 2
                centerRadius: CendrelTheme.backgroundOuterRadius
                focalX: backdrop.width / 2
                focalY: backdrop.height / 2
                focalRadius: CendrelTheme.backgroundInnerRadius
                GradientStop { position: 0; color: CendrelTheme.backgroundInner }
                GradientStop { position: 0.5; color: CendrelTheme.backgroundMiddle }
                GradientStop { position: 1; color: CendrelTheme.backgroundOuter }
            }
            startX: 0; startY: 0
            PathLine { x: backdrop.width; y: 0 }
            PathLine { x: backdrop.width; y: backdrop.height }
            PathLine { x: 0; y: backdrop.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // The toolbar draws no background of its own.
    RowLayout {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        height: 34
        spacing: 4

        ToolbarButton {
            objectName: "sidebarToggle"
            symbol: "sidebar.left"
            tint: content.tint
            help: L10n.tr("Show or hide the sidebar", L10n.revision)
            Accessible.name: help
            onClicked: content.controller.sidebarShown = !content.controller.sidebarShown
        }
        ToolbarButton {
            objectName: "toolbarNewAnalysis"
            visible: content.controller.showsNewAnalysis
            enabled: content.controller.canStartNewAnalysis
            text: L10n.tr("New Analysis", L10n.revision)
            symbol: "plus.rectangle.on.rectangle"
            tint: content.tint
            help: L10n.tr("Clear these results and prepare a new analysis.", L10n.revision)
            onClicked: content.controller.newAnalysis()
        }
        ToolbarButton {
            id: chooseFolderButton
            objectName: "toolbarChooseFolder"
            enabled: content.controller.canChooseFolder
            text: L10n.tr("Choose Folder", L10n.revision)
            symbol: "folder.badge.plus"
            tint: content.tint
            help: L10n.tr("Choose folders to scan for duplicate videos.", L10n.revision)
            onClicked: content.controller.chooseFolder()
        }
        ToolbarButton {
            id: scanButton
            objectName: "toolbarScan"
            enabled: content.controller.canToggleScan
            text: content.controller.scanButtonTitle
            symbol: content.controller.scanButtonSystemImage
            tint: content.tint
            help: content.controller.scanButtonHelp
            onClicked: content.controller.toggleScan()
        }
        ToolbarButton {
            objectName: "toolbarStop"
            visible: content.controller.showsStop
            text: L10n.tr("Stop Scan", L10n.revision)
            symbol: "stop.fill"
            tint: CendrelTheme.red
            help: L10n.tr("Stop the current scan.", L10n.revision)
            onClicked: content.controller.stopScan()
        }
        Item { Layout.fillWidth: true }
        TextField {
            objectName: "searchField"
            visible: content.hasResults
            Layout.preferredWidth: 260
            Layout.preferredHeight: 30
            placeholderText: L10n.tr("Search names, folders, tags, bundles", L10n.revision)
            Accessible.name: placeholderText
            text: resultsLoader.screen ? resultsLoader.screen.controller.searchText : ""
            onTextEdited: if (resultsLoader.screen) resultsLoader.screen.controller.searchText = text
        }
        ToolbarButton {
            objectName: "toolbarAddedFiles"
            text: L10n.tr("Added Files", L10n.revision)
            symbol: "tray.full"
            tint: content.tint
            help: L10n.tr("Review duplicate files added after previous scans.", L10n.revision)
            onClicked: content.addedFilesRequested()
        }
        ToolbarButton {
            objectName: "toolbarSettings"
            text: L10n.tr("Settings", L10n.revision)
            symbol: "gearshape"
            tint: content.tint
            help: L10n.tr("Open Veradon settings.", L10n.revision)
            onClicked: content.settingsRequested()
        }
    }

    SplitView {
        id: split
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        // A split view places its items from left to right in either direction: right to left the
        // sidebar goes after the detail column, so that it stands at the window's right edge.
        onMirroredChanged: placeSidebar()
        Component.onCompleted: placeSidebar()
        function placeSidebar() {
            if ((split.itemAt(0) === sidebar) === mirrored) split.moveItem(0, 1)
        }
        // The handle between the sidebar and the detail column in the sidebar's colour; the theme's
        // stroke shows it while it is hovered or dragged.
        handle: Rectangle {
            objectName: "splitHandle"
            implicitWidth: 4
            color: SplitHandle.pressed || SplitHandle.hovered ? CendrelTheme.stroke : CendrelTheme.sidebar
        }

        Rectangle {
            id: sidebar
            objectName: "sidebar"
            visible: content.controller.sidebarShown
            SplitView.minimumWidth: 240
            SplitView.preferredWidth: 280
            SplitView.maximumWidth: 320
            color: CendrelTheme.sidebar

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Qt.rgba(1, 1, 1, 0.06)
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Flickable {
                    id: sidebarList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentHeight: sections.implicitHeight + 16
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    ColumnLayout {
                        id: sections
                        x: 12
                        y: 8
                        width: sidebarList.width - 24
                        spacing: 8

                        StaticText {
                            text: L10n.tr("Folders", L10n.revision)
                            font.pixelSize: 11
                            font.bold: true
                            color: CendrelTheme.textMuted
                        }
                        // A plain column: rows come and go with the folders, outside the layout's bookkeeping.
                        Column {
                            Layout.fillWidth: true
                            spacing: 8
                        Repeater {
                            model: content.controller.folders
                            delegate: RowLayout {
                                id: folderRow
                                required property var modelData
                                required property int index
                                width: sections.width
                                spacing: 12

                                Rectangle {
                                    width: 34
                                    height: 34
                                    radius: 9
                                    color: CendrelTheme.sidebarRaised
                                    SymbolIcon { anchors.centerIn: parent; name: "folder.fill"; size: 18; color: CendrelTheme.cyan }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    StaticText {
                                        objectName: "folderName" + folderRow.index
                                        Layout.fillWidth: true
                                        text: folderRow.modelData.displayName
                                        elide: Text.ElideMiddle
                                        font.weight: Font.DemiBold
                                        color: CendrelTheme.textPrimary
                                    }
                                    StaticText {
                                        Layout.fillWidth: true
                                        text: folderRow.modelData.path
                                        elide: Text.ElideMiddle
                                        font.pixelSize: 11
                                        color: CendrelTheme.textMuted
                                    }
                                }
                                ToolbarButton {
                                    objectName: "folderRemove" + folderRow.index
                                    symbol: "xmark"
                                    tint: CendrelTheme.textSecondary
                                    help: folderRow.modelData.removeHelp
                                    Accessible.name: folderRow.modelData.removeHelp
                                    onClicked: content.controller.removeFolder(folderRow.index)
                                }
                            }
                        }
                        }
                        Button {
                            id: chooseFolderCard
                            FocusFrame { shown: chooseFolderCard.visualFocus }
                            objectName: "sidebarChooseFolder"
                            Layout.fillWidth: true
                            text: L10n.tr("Choose Folder", L10n.revision)
                            Accessible.name: text
                            contentItem: Row {
                                spacing: 8
                                SymbolIcon { name: "plus.circle.fill"; size: 16; color: CendrelTheme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    textFormat: Text.PlainText
                                    text: chooseFolderCard.text
                                    font.bold: true
                                    color: CendrelTheme.textPrimary
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            background: Rectangle {
                                implicitHeight: 36
                                radius: 10
                                color: chooseFolderCard.down ? CendrelTheme.panelRaised : CendrelTheme.sidebarRaised
                            }
                            onClicked: content.controller.chooseFolder()
                        }

                        StaticText {
                            Layout.topMargin: 10
                            text: L10n.tr("Results", L10n.revision)
                            font.pixelSize: 11
                            font.bold: true
                            color: CendrelTheme.textMuted
                        }
                        // The count grows while a scan adds groups: it takes the column's width
                        // whatever its text, so that the column does not lay itself out again.
                        RowLayout {
                            visible: content.hasResults
                            Layout.fillWidth: true
                            spacing: 8
                            SymbolIcon { name: "checkmark.seal.fill"; size: 15; color: CendrelTheme.textPrimary }
                            SteadyText {
                                objectName: "resultsCount"
                                Layout.fillWidth: true
                                text: content.controller.resultsLine
                                elide: Text.ElideRight
                                color: CendrelTheme.textPrimary
                            }
                        }
                        ToolbarButton {
                            objectName: "sidebarNewAnalysis"
                            visible: content.hasResults
                            enabled: content.controller.canStartNewAnalysis
                            text: L10n.tr("New Analysis", L10n.revision)
                            symbol: "plus.rectangle.on.rectangle"
                            onClicked: content.controller.newAnalysis()
                        }
                        StaticText {
                            objectName: "resultsLine"
                            visible: !content.hasResults
                            text: content.controller.resultsLine
                            color: CendrelTheme.textSecondary
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: sidebarGuide.implicitHeight + 28
                    color: CendrelTheme.named("sidebar", 0.94)
                    ScanSidebarGuide {
                        id: sidebarGuide
                        objectName: "scanGuide"
                        anchors.fill: parent
                        anchors.margins: 14
                        viewModel: content.viewModel
                    }
                }
            }
        }

        Item {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true

            // One screen at a time; the others do not exist (a repeater of one or no item).
            Repeater {
                id: resultsLoader
                objectName: "resultsLoader"
                readonly property bool active: count > 0
                readonly property ResultsCleanupView screen: count > 0 ? itemAt(0) as ResultsCleanupView : null
                model: content.controller.detailScreen === "results" ? 1 : 0
                delegate: ResultsCleanupView {
                    objectName: "contentResults"
                    showsSearchField: false // the window's toolbar has it
                    reportController: content.reportController
                    x: 0
                    y: 22
                    width: detail.width
                    height: detail.height - 34
                    viewModel: content.viewModel
                }
            }
            Repeater {
                model: content.controller.detailScreen === "dashboard" ? 1 : 0
                delegate: ScanDashboardView {
                    objectName: "dashboardView"
                    width: detail.width
                    height: detail.height
                    presentation: content.controller.dashboard
                    isPaused: content.viewModel.isPaused
                    reduceMotion: content.controller.reduceMotion
                }
            }
            Repeater {
                model: content.controller.detailScreen === "noResults" ? 1 : 0
                delegate: NoScanResultsView {
                    objectName: "noResultsView"
                    width: detail.width
                    height: detail.height
                    texts: content.controller.noResultsTexts
                    metrics: content.controller.noResultsMetrics
                }
            }
            Repeater {
                model: content.controller.detailScreen === "start" ? 1 : 0
                delegate: EmptyStartView {
                    objectName: "startView"
                    width: detail.width
                    height: detail.height
                    hasFolders: content.controller.hasFolders
                }
            }
        }
    }

    // The whole content takes drops of folders.
    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => { content.controller.isDropTargeted = drag.hasUrls }
        onExited: content.controller.isDropTargeted = false
        onDropped: drop => {
            drop.accepted = content.controller.dropUrls(drop.urls)
        }
    }

    // Overlays: the restore card, else the import card, else the drop overlay.
    Repeater {
        model: content.controller.overlay === "drop" ? 1 : 0
        delegate: FolderDropOverlay {
            objectName: "dropOverlay"
            width: content.width
            height: content.height
        }
    }
    Rectangle {
        id: archiveCard
        objectName: "archiveOverlay"
        readonly property var card: content.controller.archiveProgress
        visible: content.controller.overlay === "restore" || content.controller.overlay === "import"
        anchors.centerIn: parent
        width: 380
        height: archiveColumn.implicitHeight + 40
        radius: 16
        color: CleanupTheme.material
        border.color: CleanupTheme.stroke
        Accessible.role: Accessible.ProgressBar
        Accessible.name: archiveCard.card.accessibilityLabel ?? ""

        ColumnLayout {
            id: archiveColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10
            StaticText {
                objectName: "archiveOverlayTitle"
                Layout.fillWidth: true
                text: archiveCard.card.title ?? ""
                font.bold: true
                font.pixelSize: 15
                color: CleanupTheme.text
            }
            ProgressBar {
                Layout.fillWidth: true
                value: archiveCard.card.progress ?? 0
            }
            StaticText {
                Layout.fillWidth: true
                text: (archiveCard.card.status ?? "") + "  " + (archiveCard.card.percent ?? "")
                wrapMode: Text.Wrap
                color: CleanupTheme.secondary
            }
            Button {
                objectName: "archiveOverlayCancel"
                Layout.alignment: Qt.AlignRight
                visible: archiveCard.card.cancellable ?? false
                text: L10n.tr("Cancel", L10n.revision)
                onClicked: content.controller.cancelArchiveImport()
            }
        }
    }

    // Where the focus goes when a closing sheet or panel has no control to give it back to, and when
    // the screen that had it goes: Start Scan once there is a folder to scan, else Choose Folder.
    RestingFocus { item: scanButton.enabled ? scanButton : chooseFolderButton }

    // A folder added while the focus is on a Choose Folder control (the panel it opened gave it
    // back there, or is still closing) makes Start Scan the next step: it takes the focus once no
    // sheet or panel is open, with its ring when the focus came by keys.
    OpenModals {
        id: modals
        window: content.Window.window
        onAnyChanged: content.takeNextStep()
    }
    property bool nextStepPending: false
    function takeNextStep() {
        if (!nextStepPending || modals.any) return
        nextStepPending = false
        const focused = content.Window.activeFocusItem
        const fromChooser = focused === chooseFolderButton || focused === chooseFolderCard
        if (!scanButton.enabled || (focused && !fromChooser && focused.activeFocusOnTab)) return
        scanButton.forceActiveFocus(fromChooser ? KeyboardFocus.focusReason(focused) : Qt.OtherFocusReason)
    }
    Connections {
        target: content.controller
        function onFolderAdded() {
            content.nextStepPending = true
            content.takeNextStep()
        }
    }

    Alert {
        id: alert
        objectName: "alert"
        parent: content
        title: content.controller.alertTitle
        message: content.controller.alertMessage
        detail: content.controller.alertDetail
        buttons: content.controller.alertButtons
        onTriggered: action => content.controller.alertTriggered(action)
        onClosed: content.controller.alertClosed()
    }

    CleanupReportView {
        id: reportSheet
        objectName: "reportSheet"
        report: content.reportController.report
        onChooseAlternative: content.reportController.chooseAlternative()
        onDone: content.reportController.dismissReport()
        onOpenFolder: path => content.reportController.openCollectionFolder(path)
        onShowReceipt: path => content.reportController.showReceipt(path)
        onClosed: content.reportController.reportSheetClosed()
    }
}
