pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The detail column of the selected incoming duplicate: the decision card, the monitor's queue card,
// the new file, then the library files it matches. Every action goes to the review controller.
ScrollView {
    id: detailView

    required property IncomingReviewController controller
    required property ScanViewModel viewModel
    readonly property var detail: controller.detail

    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    ColumnLayout {
        width: detailView.availableWidth
        spacing: 18

        Item { implicitHeight: 2 }

        // The decision card.
        Rectangle {
            objectName: "decisionHero"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            implicitHeight: heroRow.implicitHeight + 36
            radius: 12
            color: CleanupTheme.material
            border.color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.3)

            // The actions stand beside the texts where both fit, else under them across the card.
            GridLayout {
                id: heroRow
                readonly property bool stacked: width < 64 + 18 + 240 + 18 + 16 + heroActions.implicitWidth
                anchors.fill: parent
                anchors.margins: 18
                columns: stacked ? 2 : 3
                columnSpacing: 18
                rowSpacing: 14

                Rectangle {
                    implicitWidth: 64
                    implicitHeight: 64
                    radius: 32
                    color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.15)
                    SymbolIcon { anchors.centerIn: parent; name: "sparkle.magnifyingglass"; size: 30; color: CleanupTheme.orange }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Row {
                        spacing: 5
                        SymbolIcon { name: "checkmark.seal.fill"; size: 12; color: CleanupTheme.green; anchors.verticalCenter: parent.verticalCenter }
                        Label { textFormat: Text.PlainText; text: L10n.tr("Recommended action", L10n.revision); font.pixelSize: 11; font.bold: true; color: CleanupTheme.green }
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: L10n.tr("This is probably a duplicate", L10n.revision)
                        font.pixelSize: 20
                        font.bold: true
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        color: CleanupTheme.text
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: L10n.tr("The new file matches a file that was already on your Mac. Start by checking the two copies, then choose what to delete.", L10n.revision)
                        wrapMode: Text.Wrap
                        color: CleanupTheme.secondary
                    }
                }
                ColumnLayout {
                    id: heroActions
                    objectName: "heroActions"
                    Layout.columnSpan: heroRow.stacked ? 2 : 1
                    Layout.fillWidth: heroRow.stacked
                    Layout.leftMargin: heroRow.stacked ? 0 : 16
                    spacing: 8
                    SymbolButton {
                        objectName: "trashRecommendedButton"
                        Layout.minimumWidth: heroRow.stacked ? 0 : 190
                        Layout.fillWidth: heroRow.stacked
                        Layout.alignment: Qt.AlignRight
                        visible: detailView.detail.showsTrashRecommended === true
                        text: detailView.detail.trashRecommendedTitle ?? ""
                        symbol: "trash"
                        tint: CleanupTheme.red
                        prominent: true
                        onClicked: detailView.controller.requestTrashRecommended()
                    }
                    SymbolButton {
                        objectName: "focusGroupButton"
                        Layout.minimumWidth: heroRow.stacked ? 0 : 190
                        Layout.fillWidth: heroRow.stacked
                        Layout.alignment: Qt.AlignRight
                        text: L10n.tr("Show full duplicate group", L10n.revision)
                        symbol: "rectangle.stack"
                        onClicked: detailView.controller.focusSelectedEvent()
                    }
                    SymbolButton {
                        objectName: "compareFoldersButton"
                        Layout.minimumWidth: heroRow.stacked ? 0 : 190
                        Layout.fillWidth: heroRow.stacked
                        Layout.alignment: Qt.AlignRight
                        visible: (detailView.detail.firstMatchedID ?? "").length > 0
                        enabled: !detailView.controller.isComparingFolders
                        text: L10n.tr("Compare Folders", L10n.revision)
                        symbol: "rectangle.split.2x1"
                        onClicked: detailView.controller.compareFolders(detailView.detail.firstMatchedID)
                    }
                }
            }
        }

        QueueStatusCard {
            objectName: "queueStatusCard"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            summary: detailView.viewModel.incomingQueueSummary
            isMonitorRunning: detailView.viewModel.isIncomingMonitorRunning
            onToggled: detailView.controller.toggleMonitor()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 14
            StepHeader {
                Layout.fillWidth: true
                number: 1
                title: L10n.tr("Check the new file", L10n.revision)
                detail: L10n.tr("This is the file that appeared after your scan.", L10n.revision)
            }
            IncomingAssetCard {
                objectName: "newFileCard"
                Layout.fillWidth: true
                card: detailView.detail.newCard ?? ({})
                onRevealRequested: detailView.controller.revealAsset(card.assetID)
                onTrashRequested: detailView.controller.requestTrashAsset(card.assetID)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                StepHeader {
                    Layout.fillWidth: true
                    number: 2
                    title: L10n.tr("Compare with what is already here", L10n.revision)
                    detail: L10n.tr("These files were already on your Mac. They are the reason the new file was flagged.", L10n.revision)
                }
                BusyIndicator {
                    objectName: "comparingIndicator"
                    visible: detailView.controller.isComparingFolders
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                }
                Label {
                    textFormat: Text.PlainText
                    visible: detailView.controller.isComparingFolders
                    text: L10n.tr("Comparing folders...", L10n.revision)
                    font.pixelSize: 11
                    color: CleanupTheme.secondary
                }
            }
            Repeater {
                model: detailView.detail.matchedCards ?? []
                delegate: IncomingAssetCard {
                    required property var modelData
                    objectName: "matchedCard_" + modelData.assetID
                    Layout.fillWidth: true
                    card: modelData
                    onRevealRequested: detailView.controller.revealAsset(card.assetID)
                    onTrashRequested: detailView.controller.requestTrashAsset(card.assetID)
                }
            }
        }
    }
}
