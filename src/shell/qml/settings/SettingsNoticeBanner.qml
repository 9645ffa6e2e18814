import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The outcome banner of the settings window: the notice's symbol and tint, its title above its
// message, and a dismiss button. `notice` is the controller's map.
Rectangle {
    id: banner

    property var notice: ({})
    readonly property color tint: CleanupTheme.named(notice.tint ?? "")

    signal dismissed()

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.35)
    Accessible.role: Accessible.StaticText
    Accessible.name: (notice.title ?? "") + ", " + (notice.message ?? "")

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        Item {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignTop
            SymbolIcon {
                objectName: banner.objectName + "Symbol"
                anchors.centerIn: parent
                name: banner.notice.systemImage ?? ""
                size: 18
                color: banner.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Label {
                textFormat: Text.PlainText
                objectName: banner.objectName + "Title"
                Layout.fillWidth: true
                text: banner.notice.title ?? ""
                font.pixelSize: 13
                font.bold: true
                wrapMode: Text.Wrap
                color: CleanupTheme.text
            }
            // Selectable: a failure may name a path to copy.
            TextEdit {
                objectName: banner.objectName + "Message"
                Layout.fillWidth: true
                text: banner.notice.message ?? ""
                font.pixelSize: 11
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                color: CleanupTheme.secondary
                Accessible.name: text
            }
        }
        SymbolButton {
            objectName: banner.objectName + "Dismiss"
            Layout.alignment: Qt.AlignTop
            flat: true
            iconOnly: true
            implicitWidth: 32
            symbol: "xmark"
            text: banner.notice.dismissTitle ?? ""
            help: banner.notice.dismissTitle ?? ""
            onClicked: banner.dismissed()
        }
    }
}
