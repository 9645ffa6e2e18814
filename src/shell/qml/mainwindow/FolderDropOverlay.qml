import QtQuick
import veradon

// Covers the window while folders are dragged over it. It takes no pointer input: the drag and the
// drop reach the window's drop target beneath.
Item {
    id: overlay

    enabled: false

    Rectangle {
        anchors.fill: parent
        color: CendrelTheme.named("sidebar", 0.42)
    }
    Canvas {
        id: frame
        anchors.fill: parent
        anchors.margins: 34
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            const inset = 1.5
            const w = width - 2 * inset
            const h = height - 2 * inset
            context.fillStyle = CendrelTheme.named("panel", 0.72)
            context.beginPath()
            context.roundedRect(inset, inset, w, h, 34, 34)
            context.fill()
            const gradient = context.createLinearGradient(0, 0, width, height)
            gradient.addColorStop(0, CendrelTheme.cyan)
            gradient.addColorStop(0.5, CendrelTheme.green)
            gradient.addColorStop(1, CendrelTheme.yellow)
            context.strokeStyle = gradient
            context.lineWidth = 3
            // Dash lengths count in line widths: 12 and 8 points at 3 points wide.
            context.setLineDash([4, 8 / 3])
            context.stroke()
        }
    }
    Rectangle {
        anchors.centerIn: frame
        width: card.implicitWidth + 60
        height: card.implicitHeight + 60
        radius: 22
        color: CendrelTheme.panel
        border.color: CendrelTheme.stroke

        Column {
            id: card
            anchors.centerIn: parent
            spacing: 14
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "folder.badge.plus"
                size: 54
                color: CendrelTheme.cyan
            }
            StaticText {
                objectName: "dropCaption"
                text: L10n.tr("Drop folder to scan", L10n.revision)
                font.pixelSize: 28
                font.weight: Font.Black
                color: CendrelTheme.textPrimary
            }
        }
    }
}
