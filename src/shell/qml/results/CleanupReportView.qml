pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The sheet that tells what a move did (the report content a presenter prepared): counts, the
// failure, where collected files lie, the receipts, and the way to move the files the Trash refused.
Sheet {
    id: sheet

    property var report: ({})

    signal chooseAlternative()
    signal done()
    signal openFolder(string path)
    signal showReceipt(string path)

    minimumWidth: 520
    idealWidth: 600
    minimumHeight: 300
    idealHeight: Math.min(650, Math.max(460, content.implicitHeight + 48))
    dismissable: sheet.report.canDismiss ?? true
    title: sheet.report.title ?? ""
    // "Done" is the sheet's default action.
    onReturnPressed: if (sheet.report.doneEnabled ?? true) sheet.done()

    ScrollView {
        id: scroller
        anchors.fill: parent
        clip: true
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: content
            width: scroller.availableWidth
            spacing: 16

            Item { implicitHeight: 8 }
            Label {
                textFormat: Text.PlainText
                objectName: "reportTitle"
                Layout.leftMargin: 24
                text: sheet.report.title ?? ""
                font.pixelSize: 20
                font.bold: true
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                objectName: "reportCount"
                Layout.leftMargin: 24
                text: sheet.report.countLine ?? ""
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                objectName: "reportFolders"
                Layout.leftMargin: 24
                visible: text.length > 0
                text: sheet.report.folderLine ?? ""
                color: CleanupTheme.text
            }
            TextEdit {
                textFormat: TextEdit.PlainText
                objectName: "reportFailure"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: text.length > 0
                text: sheet.report.failureMessage ?? ""
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: "#ff3b30"
                font.pixelSize: 13
            }
            Label {
                textFormat: Text.PlainText
                objectName: "reportFailureNote"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: text.length > 0
                text: sheet.report.failureNote ?? ""
                wrapMode: Text.Wrap
                color: CleanupTheme.text
            }
            Repeater {
                model: sheet.report.collectionGuidance ?? []
                delegate: Label {
                    textFormat: Text.PlainText
                    required property string modelData
                    required property int index
                    objectName: "reportGuidance" + index
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: modelData
                    wrapMode: Text.Wrap
                    color: CleanupTheme.text
                }
            }
            Repeater {
                model: sheet.report.collectionPaths ?? []
                delegate: ColumnLayout {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 6
                    TextEdit {
                        textFormat: TextEdit.PlainText
                        objectName: "reportCollectionPath" + parent.index
                        Layout.fillWidth: true
                        text: parent.modelData
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.pixelSize: 11
                        color: CleanupTheme.text
                    }
                    Button {
                        objectName: "reportOpenFolder" + parent.index
                        text: L10n.tr("Open Folder", L10n.revision)
                        onClicked: sheet.openFolder(parent.modelData)
                    }
                }
            }
            Repeater {
                model: sheet.report.receipts ?? []
                delegate: Button {
                    required property var modelData
                    required property int index
                    objectName: "reportReceipt" + index
                    Layout.leftMargin: 24
                    text: modelData.buttonTitle
                    onClicked: sheet.showReceipt(modelData.path)
                }
            }
            RowLayout {
                Layout.leftMargin: 24
                visible: sheet.report.showsAlternative ?? false
                spacing: 8
                Button {
                    objectName: "reportAlternative"
                    text: L10n.tr("Choose a destination for the remaining files…", L10n.revision)
                    enabled: sheet.report.alternativeEnabled ?? false
                    onClicked: sheet.chooseAlternative()
                }
                BusyIndicator {
                    objectName: "reportAlternativeSpinner"
                    visible: sheet.report.showsAlternativeSpinner ?? false
                    running: visible
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "reportDone"
                    text: L10n.tr("Done", L10n.revision)
                    highlighted: true
                    enabled: sheet.report.doneEnabled ?? true
                    onClicked: sheet.done()
                }
            }
        }
    }
}
