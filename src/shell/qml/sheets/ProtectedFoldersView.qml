pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The protected folders, each with "Unprotect"; the sheet stays open while folders go. Open while
// the screen's `showsProtectedFolders` is set; closing it clears the flag.
Sheet {
    id: sheet

    required property ResultsCleanupController controller
    readonly property ResultSheetsPresenter presenter: ResultSheetsPresenter {
        controller: sheet.controller
    }
    readonly property bool shown: controller.showsProtectedFolders

    objectName: "protectedFolders"
    title: L10n.tr("Protected folders", L10n.revision)
    minimumWidth: 620
    minimumHeight: 420
    onShownChanged: shown ? open() : close()
    onClosed: sheet.controller.showsProtectedFolders = false
    onReturnPressed: sheet.close()
    Component.onCompleted: if (shown) open()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            Layout.fillWidth: true
            Layout.margins: 22
            title: L10n.tr("Protected folders", L10n.revision)
            subtitle: L10n.tr("Smart Select never selects files in these folders. Use this when a folder was protected by mistake.", L10n.revision)
            doneObjectName: "protectedFoldersDone"
            onDone: sheet.close()
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        EmptyResultMessage {
            objectName: "protectedFoldersEmpty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.presenter.protectedFolders.length === 0
            systemImage: "lock.open"
            title: "No protected folders"
            detail: "Smart Select can consider every folder in this scan."
        }
        ListView {
            id: list
            objectName: "protectedFolderList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.presenter.protectedFolders.length > 0
            clip: true
            spacing: 10
            topMargin: 18
            bottomMargin: 18
            model: sheet.presenter.protectedFolders
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: folder
                required property var modelData
                required property int index
                objectName: "protectedFolder" + index
                x: 18
                width: list.width - 36
                height: folderRow.implicitHeight + 24
                radius: 8
                color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.92)

                RowLayout {
                    id: folderRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Item {
                        implicitWidth: 22
                        implicitHeight: 22
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "lock.fill"
                            color: CleanupTheme.secondary
                            size: 16
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Label {
                            textFormat: Text.PlainText
                            text: folder.modelData.name
                            color: CleanupTheme.text
                            font.pixelSize: 14
                            font.weight: Font.Black
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: folder.modelData.path
                            color: CleanupTheme.secondary
                            font.pixelSize: 11
                            elide: Text.ElideMiddle
                        }
                    }
                    Button {
                        objectName: "unprotect" + folder.index
                        text: L10n.tr("Unprotect", L10n.revision)
                        icon.source: "image://symbol/lock.open/" + String(CleanupTheme.text).substring(1, 7)
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.tr("Allow Smart Select to consider this folder again.", L10n.revision)
                        ToolTip.delay: 500
                        onClicked: sheet.presenter.unprotect(folder.modelData.path)
                    }
                }
            }
        }
    }
}
