pragma ComponentBehavior: Bound
import QtQuick
import veradon

// The detail column after a scan that found no duplicate groups, after a cleanup moved the last
// duplicates away, or after a loaded scan archive whose matches no scan here has confirmed.
Item {
    id: view

    // {title, message, hint, warning, symbol, tint}: what the screen says under which symbol; the
    // warning (what the scan left out) may be empty.
    required property var texts
    // The two tiles ({title, value, tint}): the videos checked and the groups found.
    required property var metrics

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 68, 700)
        spacing: 24

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 154
            height: 154
            radius: 77
            color: CendrelTheme.panel
            border.color: CendrelTheme.stroke
            Rectangle {
                anchors.centerIn: parent
                width: parent.width + 16
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 8
                border.color: CendrelTheme.named(view.texts.tint ?? "", 0.10)
            }
            SymbolIcon {
                objectName: "noResultsSymbol"
                anchors.centerIn: parent
                name: view.texts.symbol ?? ""
                size: 64
                color: CendrelTheme.named(view.texts.tint ?? "")
            }
        }
        Column {
            width: parent.width
            spacing: 10
            StaticText {
                objectName: "noResultsTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.texts.title ?? ""
                font.pixelSize: 30
                font.weight: Font.Black
                color: CendrelTheme.textPrimary
            }
            StaticText {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 620)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                objectName: "noResultsMessage"
                text: view.texts.message ?? ""
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: CendrelTheme.textSecondary
            }
            StaticText {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 620)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                objectName: "noResultsHint"
                text: view.texts.hint ?? ""
                font.pixelSize: 13
                font.weight: Font.Medium
                color: CendrelTheme.textMuted
            }
        }
        Row {
            objectName: "noResultsWarningRow"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: (view.texts.warning ?? "") !== ""
            spacing: 8
            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                color: CendrelTheme.orange
            }
            StaticText {
                objectName: "noResultsWarning"
                width: Math.min(view.width - 100, 600)
                wrapMode: Text.Wrap
                text: view.texts.warning ?? ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: CendrelTheme.textSecondary
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                model: view.metrics
                delegate: ScanMetricChip {
                    required property var modelData
                    required property int index
                    objectName: "noResultsMetric" + index
                    title: modelData.title
                    value: modelData.value
                    tint: modelData.tint
                    accessibleName: modelData.accessibilityLabel
                }
            }
        }
    }
}
