pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The update dialog: the check the user asked for (checking, up to date, a release found with its
// notes and the download's progress, ready to install, failed) and its buttons. Every text, state
// and enable rule comes from the controller; a button hands its action back to it.
ApplicationWindow {
    id: window

    required property UpdateDialogController controller

    objectName: "softwareUpdateWindow"
    width: 460
    height: window.controller.notes === "" ? 220 : 380
    minimumWidth: 400
    minimumHeight: 200
    visible: false
    flags: Qt.Dialog
    title: window.controller.windowTitle + (L10n.revision < 0 ? "" : "")
    color: CleanupTheme.base
    LayoutMirroring.enabled: SceneEnvironment.isRightToLeft(L10n.revision)
    LayoutMirroring.childrenInherit: true

    Connections {
        target: window.controller
        function onCloseRequested() { window.close() }
    }
    Connections {
        target: L10n
        function onRevisionChanged() { window.controller.refresh() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Image {
                Layout.alignment: Qt.AlignTop
                source: "qrc:/qt/qml/veradon/app-icon/veradon.svg"
                sourceSize.width: 56
                sourceSize.height: 56
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    textFormat: Text.PlainText
                    objectName: "updateTitle"
                    Layout.fillWidth: true
                    text: window.controller.title
                    font.bold: true
                    font.pixelSize: 15
                    wrapMode: Text.WordWrap
                    Accessible.name: text
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "updateMessage"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: window.controller.message
                    color: CleanupTheme.secondary
                    wrapMode: Text.WordWrap
                    Accessible.name: text
                }
                ProgressBar {
                    objectName: "updateProgress"
                    Layout.fillWidth: true
                    visible: window.controller.showsProgress
                    indeterminate: window.controller.progress < 0
                    value: Math.max(0, window.controller.progress)
                    Accessible.name: window.controller.title
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "updateProgressText"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: window.controller.progressText
                    color: CleanupTheme.secondary
                    font.pixelSize: 11
                }
            }
        }

        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: window.controller.notes !== ""
            text: window.controller.notesTitle
            font.bold: true
        }
        ScrollView {
            id: notesScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: window.controller.notes !== ""
            contentWidth: notesScroll.availableWidth
            TextArea {
                objectName: "updateNotes"
                readOnly: true
                textFormat: TextEdit.PlainText
                wrapMode: Text.WordWrap
                text: window.controller.notes
                Accessible.name: window.controller.notesTitle
            }
        }
        Item {
            Layout.fillHeight: true
            visible: window.controller.notes === ""
        }

        // The buttons (one or two), at the trailing end; the default one last. Two fixed buttons
        // rather than a repeater: a button's own click changes the list.
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            UpdateDialogButton {
                controller: window.controller
                index: 0
            }
            UpdateDialogButton {
                controller: window.controller
                index: 1
            }
        }
    }
}
