import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The card that covers a window while a scan archive is exported or imported or the last analysis
// is restored: a title, a progress bar and the sentence of the current step. It cannot be dismissed;
// a work that can be stopped (an import) offers Cancel.
Item {
    id: view

    property string title
    property string status
    property real progress: 0
    property string progressLabel
    property string percentText
    property bool reduceTransparency: false
    property bool cancellable: false

    signal cancelRequested()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.16)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    Rectangle {
        anchors.horizontalCenter: card.horizontalCenter
        y: card.y + 8
        width: card.width + 8
        height: card.height
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.14)
    }
    Rectangle {
        id: card
        objectName: "progressCard"
        anchors.centerIn: parent
        width: 360
        height: column.implicitHeight + 40
        radius: 10
        color: view.reduceTransparency ? CleanupTheme.base : CleanupTheme.material
        border.color: CleanupTheme.stroke
        Accessible.role: Accessible.ProgressBar
        Accessible.name: view.title + ", " + view.progressLabel + " " + view.percentText + ", " + view.status

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12
            RowLayout {
                spacing: 10
                BusyIndicator {
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    running: view.visible
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "progressTitle"
                    text: view.title
                    font.pixelSize: 13
                    font.bold: true
                    color: CleanupTheme.text
                }
            }
            ProgressBar {
                objectName: "progressBar"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: view.progress
                Accessible.name: view.progressLabel
                Accessible.description: view.percentText
            }
            Label {
                textFormat: Text.PlainText
                objectName: "progressStatus"
                Layout.fillWidth: true
                text: view.status
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: CleanupTheme.secondary
            }
            Button {
                objectName: "progressCancel"
                Layout.alignment: Qt.AlignRight
                visible: view.cancellable
                text: L10n.tr("Cancel", L10n.revision)
                onClicked: view.cancelRequested()
            }
        }
    }
}
