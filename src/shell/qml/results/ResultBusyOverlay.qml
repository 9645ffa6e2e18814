import QtQuick
import QtQuick.Controls
import veradon

// A busy card over the results: a spinner, a title and a detail line on a dimmed backdrop. With
// `blocksInput` the card and the backdrop take every click and scroll; otherwise they pass through.
Item {
    id: overlay

    property string title
    property string detail
    property bool blocksInput: false

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.16)
    }
    MouseArea {
        objectName: "busyInputBlocker"
        anchors.fill: parent
        enabled: overlay.blocksInput
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    // A soft shadow below the card.
    Rectangle {
        anchors.horizontalCenter: card.horizontalCenter
        y: card.y + 10
        width: card.width + 8
        height: card.height
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: column.implicitWidth + 36
        height: column.implicitHeight + 36
        radius: 8
        color: CleanupTheme.material
        border.color: CleanupTheme.stroke
        border.width: 1
        Accessible.role: Accessible.AlertMessage
        Accessible.name: overlay.title
        Accessible.description: overlay.detail

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: overlay.visible
            }
            Label {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.title
                font.pixelSize: 15
                font.weight: Font.Black
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 320)
                text: overlay.detail
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: CleanupTheme.secondary
            }
        }
    }
}
