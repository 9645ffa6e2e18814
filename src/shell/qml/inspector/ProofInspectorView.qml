pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The comparison column beside the result list: the focused group's confidence, its proof frames
// and, under a disclosure, one detail row per copy with Keep, Show and the folder protection.
Rectangle {
    id: inspector

    required property ResultsCleanupController controller
    readonly property ProofInspectorPresenter presenter: ProofInspectorPresenter {
        controller: inspector.controller
    }
    property bool detailsExpanded: false
    // Where the focus goes when it jumps here from the result list: the frames, or the details'
    // disclosure while the frames load; nothing while no group is focused.
    readonly property Item focusTarget: !presenter.hasGroup ? null
                                        : proofFrames.keyTarget.visible ? proofFrames.keyTarget : detailsDisclosure as Item

    objectName: "proofInspector"
    color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.62)

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 36
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 18
            y: 18
            width: scroller.width - 36
            spacing: 14

            EmptyResultMessage {
                objectName: "inspectorEmpty"
                Layout.fillWidth: true
                visible: !inspector.presenter.hasGroup
                systemImage: "film.stack"
                title: "Select a result"
                detail: "The proof frames, tags, quality, and bundle status appear here."
            }

            ColumnLayout {
                objectName: "inspectorHeader"
                visible: inspector.presenter.hasGroup
                spacing: 5
                Label {
                    textFormat: Text.PlainText
                    text: L10n.tr("Compare", L10n.revision)
                    color: CleanupTheme.text
                    font.pixelSize: 14
                    font.bold: true
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "inspectorSubtitle"
                    text: inspector.presenter.headerSubtitle
                    color: CleanupTheme.secondary
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }

            CleanupProofFramesView {
                id: proofFrames
                Layout.fillWidth: true
                visible: inspector.presenter.hasGroup
                grid: inspector.presenter.frameGrid
            }

            AbstractButton {
                id: detailsDisclosure
                objectName: "detailsDisclosure"
                FocusFrame { shown: detailsDisclosure.visualFocus }
                Layout.fillWidth: true
                visible: inspector.presenter.hasGroup
                implicitHeight: implicitContentHeight + 6
                Accessible.role: Accessible.Button
                Accessible.name: L10n.tr("File details and protection", L10n.revision)
                // A screen reader hears whether the details are open as the button's checked state.
                checkable: true
                checked: inspector.detailsExpanded
                onToggled: {
                    inspector.detailsExpanded = checked
                    checked = Qt.binding(() => inspector.detailsExpanded)
                }
                contentItem: Row {
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: inspector.detailsExpanded ? "chevron.down" : "chevron.right"
                        followsReadingDirection: true
                        color: CleanupTheme.secondary
                        size: 11
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: L10n.tr("File details and protection", L10n.revision)
                        color: CleanupTheme.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
            }

            // Rows rebuilt from a changed list sit in a plain column (Qt 6.4's layouts can crash
            // while laying out delegates that are being replaced).
            Column {
                Layout.fillWidth: true
                Repeater {
                    model: inspector.presenter.hasGroup && inspector.detailsExpanded ? inspector.presenter.rows : []
                    delegate: InspectorAssetRow {
                        width: parent ? parent.width : 0
                        presenter: inspector.presenter
                        onProtectRequested: {
                            protectConfirmation.assetId = assetId
                            protectConfirmation.open()
                        }
                    }
                }
            }
        }
    }

    // The confirmation before a copy's folder is protected; Cancel or a dismissal changes nothing.
    Alert {
        id: protectConfirmation
        property string assetId
        objectName: "protectConfirmation"
        title: L10n.tr("Protect this folder?", L10n.revision)
        message: L10n.tr("Smart Select will stop selecting videos in this folder until you unprotect it. Existing selections in that folder will be cleared.", L10n.revision)
        buttons: [
            { action: 1, title: L10n.tr("Protect Folder", L10n.revision), role: "plain" },
            { action: 0, title: L10n.tr("Cancel", L10n.revision), role: "cancel" }
        ]
        onTriggered: action => {
            protectConfirmation.close()
            if (action === 1) inspector.presenter.protect(protectConfirmation.assetId)
        }
    }
}
