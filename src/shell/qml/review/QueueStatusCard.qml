import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The background monitor's state with its queue summary and a Pause or Resume button.
Rectangle {
    id: card

    property string summary
    property bool isMonitorRunning
    signal toggled()

    implicitHeight: row.implicitHeight + 24
    radius: 8
    color: CleanupTheme.material
    border.color: CleanupTheme.stroke

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        SymbolIcon {
            Layout.preferredWidth: 24
            name: card.isMonitorRunning ? "dot.radiowaves.left.and.right" : "pause.circle"
            size: 20
            color: card.isMonitorRunning ? CleanupTheme.green : CleanupTheme.secondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                objectName: "monitorStateLabel"
                text: card.isMonitorRunning ? L10n.tr("Monitor running", L10n.revision) : L10n.tr("Monitor paused", L10n.revision)
                font.weight: Font.DemiBold
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                objectName: "queueSummaryLabel"
                Layout.fillWidth: true
                text: card.summary
                font.pixelSize: 11
                elide: Text.ElideRight
                color: CleanupTheme.secondary
            }
        }
        SymbolButton {
            objectName: "monitorToggleButton"
            text: card.isMonitorRunning ? L10n.tr("Pause", L10n.revision) : L10n.tr("Resume", L10n.revision)
            symbol: card.isMonitorRunning ? "pause.fill" : "play.fill"
            onClicked: card.toggled()
        }
    }
}
