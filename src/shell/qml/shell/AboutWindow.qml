pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The About panel: the application's symbol, name, version and build, and the credits.
ApplicationWindow {
    id: window

    required property AboutPanelContent content

    objectName: "aboutWindow"
    width: 380
    height: 420
    minimumWidth: 340
    minimumHeight: 380
    visible: false
    flags: Qt.Dialog
    title: L10n.tr("About Veradon", L10n.revision)
    color: CleanupTheme.base
    LayoutMirroring.enabled: SceneEnvironment.isRightToLeft(L10n.revision)
    LayoutMirroring.childrenInherit: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 6

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/qt/qml/veradon/app-icon/veradon.svg"
            sourceSize.width: 96
            sourceSize.height: 96
        }
        Label {
            textFormat: Text.PlainText
            objectName: "aboutName"
            Layout.alignment: Qt.AlignHCenter
            text: window.content.displayName
            font.bold: true
            font.pixelSize: 17
        }
        Label {
            textFormat: Text.PlainText
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.format("Version %@ (%@)", [window.content.applicationVersion, window.content.version], L10n.revision)
            color: CleanupTheme.secondary
        }
        Repeater {
            model: window.content.creditLines(L10n.revision)
            delegate: Label {
                textFormat: Text.PlainText
                required property var modelData
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                lineHeight: 1.2
                font.pixelSize: 11
                text: modelData.text
                color: modelData.link === "" ? CleanupTheme.secondary : CleanupTheme.cyan
                font.underline: modelData.link !== ""
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.modelData.link !== ""
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: Qt.openUrlExternally(parent.modelData.link)
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
