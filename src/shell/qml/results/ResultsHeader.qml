import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The header band: the title, the summary of what the filter shows and a loaded archive's matches
// not confirmed yet, and the Smart Select buttons.
// A row when it fits the width, else the title above the buttons.
Rectangle {
    id: header

    required property ResultsCleanupController controller
    readonly property bool wide: titleBlock.implicitWidth + 16 + actions.implicitWidth <= width - 44

    objectName: "resultsHeader"
    color: CleanupTheme.base
    implicitHeight: layout.implicitHeight + 36

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        columns: header.wide ? 3 : 1
        columnSpacing: 0
        rowSpacing: 12

        ColumnLayout {
            id: titleBlock
            spacing: 4
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            Label {
                textFormat: Text.PlainText
                text: L10n.tr("Duplicate videos", L10n.revision)
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: CleanupTheme.text
            }
            // A scan adds groups while they are shown: the summary keeps the room of its widest
            // form, so that the header does not lay itself out again for each new count.
            SteadyText {
                objectName: "headerSummary"
                widest: header.controller.widestHeaderSummary
                text: header.controller.headerSummary
                font.pixelSize: 12
                color: CleanupTheme.secondary
            }
            Label {
                textFormat: Text.PlainText
                objectName: "unconfirmedMatches"
                visible: text !== ""
                text: header.controller.unconfirmedMatchesText
                font.pixelSize: 12
                color: CleanupTheme.orange
            }
        }
        Item {
            visible: header.wide
            Layout.fillWidth: true
            Layout.minimumWidth: 16
        }
        RowLayout {
            id: actions
            spacing: 8
            Layout.alignment: header.wide ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft
            SymbolButton {
                objectName: "selectDuplicates"
                text: L10n.tr("Select duplicates", L10n.revision)
                symbol: "wand.and.stars"
                prominent: true
                tint: CleanupTheme.cyan
                enabled: header.controller.canSelectDuplicates
                help: header.controller.selectDuplicatesHelp
                onClicked: header.controller.smartSelectWithExplanation()
            }
            SymbolButton {
                objectName: "selectionRules"
                text: L10n.tr("Selection rules", L10n.revision)
                symbol: "info.circle"
                iconOnly: true
                flat: true
                help: text
                onClicked: header.controller.showsSmartSelectHelp = true
            }
        }
    }
}
