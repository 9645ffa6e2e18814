import QtQuick
import QtQuick.Controls
import veradon

// One line of a copy's technical facts: resolution, codec and duration (texts from a presenter's
// asset row).
Row {
    id: cell

    property string resolution
    property string codec
    property string duration

    spacing: 6

    Label {
        textFormat: Text.PlainText
        anchors.baseline: codecLabel.baseline
        text: cell.resolution
        color: CleanupTheme.text
        font.pixelSize: 11
        font.weight: Font.Black
    }
    Label {
        textFormat: Text.PlainText
        id: codecLabel
        text: cell.codec
        color: CleanupTheme.secondary
        font.pixelSize: 10
        font.bold: true
    }
    Label {
        textFormat: Text.PlainText
        anchors.baseline: codecLabel.baseline
        text: cell.duration
        color: CleanupTheme.muted
        font.pixelSize: 10
        font.bold: true
    }
}
