import QtQuick
import veradon

// One row of the dashboard's stage card: title and count over a capsule track filled to `value`
// with a gradient from the stage tint to green. The fill stands at each new share at once: a scan
// publishes its progress a few times a second, and a fill that moved on its own between them (a
// spring for a stage that starts or ends) drew sixty frames a second while it moved. The count keeps
// the room of `widestCount`, so that the title beside it stays as it is while the count grows.
Item {
    id: bar

    required property string title
    required property double value
    required property string count
    required property string tint
    property string accessibilityValue
    // The widest count the row keeps room for; empty: the count's own width.
    property string widestCount

    implicitHeight: header.implicitHeight + 8 + 10
    Accessible.role: Accessible.ProgressBar
    Accessible.name: bar.title
    Accessible.description: bar.accessibilityValue

    Item {
        id: header
        width: parent.width
        implicitHeight: Math.max(titleLabel.implicitHeight, countLabel.implicitHeight)

        Text {
            textFormat: Text.PlainText
            id: titleLabel
            objectName: "stageTitle"
            anchors.left: parent.left
            anchors.right: countLabel.left
            anchors.rightMargin: 12
            text: bar.title
            elide: Text.ElideRight
            font.pixelSize: 13
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            color: CendrelTheme.textPrimary
        }
        SteadyText {
            id: countLabel
            objectName: "stageCount"
            anchors.right: parent.right
            widest: bar.widestCount !== "" ? bar.widestCount : bar.count
            text: bar.count
            horizontalAlignment: Text.AlignRight
            font.pixelSize: 12
            font.bold: true
            color: CendrelTheme.textSecondary
            Accessible.ignored: true // the bar reads it
        }
    }
    Rectangle {
        id: track
        anchors.bottom: parent.bottom
        width: parent.width
        height: 10
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.07)

        Rectangle {
            id: fill
            objectName: "stageFill"
            height: parent.height
            radius: 5
            width: track.width * Math.max(0, Math.min(bar.value, 1))
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: CendrelTheme.named(bar.tint, 1) }
                GradientStop { position: 1; color: CendrelTheme.green }
            }
        }
    }
}
