import QtQuick
import veradon

// One tile of a metric row: the (already upper-cased) title above the value, a short capsule in the
// tint on the top edge. A tile whose value grows while it is shown keeps the room of `widestValue`,
// so that neither it nor the tiles beside it move when the value gains a digit.
Rectangle {
    id: chip

    required property string title
    required property string value
    required property string tint
    // What a screen reader reads: the label as written and the value ("Found: 1200").
    property string accessibleName
    // The widest value the tile keeps room for; empty: the value's own width.
    property string widestValue

    implicitWidth: Math.max(132, Math.max(titleLabel.implicitWidth, valueLabel.implicitWidth) + 36)
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: CendrelTheme.panel
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.accessibleName

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 7
        width: 34
        height: 3
        radius: 1.5
        color: CendrelTheme.named(chip.tint, 1)
    }
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 5

        Text {
            textFormat: Text.PlainText
            id: titleLabel
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.title
            font.pixelSize: 10
            font.weight: Font.Black
            font.letterSpacing: 1.2
            color: CendrelTheme.textMuted
        }
        SteadyText {
            id: valueLabel
            objectName: "metricValue"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, chip.width - 36)
            widest: chip.widestValue !== "" ? chip.widestValue : chip.value
            text: chip.value
            font.pixelSize: 24
            font.weight: Font.Black
            minimumPixelSize: 17
            horizontalAlignment: Text.AlignHCenter
            color: CendrelTheme.textPrimary
            Accessible.ignored: true // the tile reads it
        }
    }
}
