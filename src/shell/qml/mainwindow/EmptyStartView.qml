import QtQuick
import veradon

// The detail column before anything was scanned in this window: pick a folder first, or start.
Item {
    id: view

    required property bool hasFolders

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 68, 560)
        spacing: 22

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 138
            height: 138
            radius: 69
            color: CendrelTheme.panel
            border.color: CendrelTheme.stroke
            Rectangle {
                anchors.centerIn: parent
                width: parent.width + 16
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 8
                border.color: CendrelTheme.named("cyan", 0.10)
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: "film.stack.fill"
                size: 56
                color: CendrelTheme.cyan
            }
        }
        Column {
            width: parent.width
            spacing: 8
            StaticText {
                objectName: "startTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.hasFolders ? L10n.tr("Ready to scan", L10n.revision) : L10n.tr("Choose a folder", L10n.revision)
                font.pixelSize: 26
                font.bold: true
                color: CendrelTheme.textPrimary
            }
            StaticText {
                objectName: "startLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.hasFolders ? L10n.tr("Start the local video proof scan.", L10n.revision)
                                      : L10n.tr("Pick a folder or drive. Nothing leaves your Mac.", L10n.revision)
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: CendrelTheme.textSecondary
            }
        }
    }
}
