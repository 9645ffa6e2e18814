pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import veradon

// The live scan dashboard: the radar with the overall progress, the capability pills, headline,
// detail and patience note, the six stage bars and the five metric tiles. Read-only. What changes
// on every published step (the percent, the files at work, the counts) keeps a room of its own, so
// that a step redraws those texts and the bars and moves nothing else.
Item {
    id: dashboard

    // The dashboard's content from the window's presenter (headline, detail, stages, metrics, ...).
    required property var presentation
    required property bool isPaused
    property bool reduceMotion: false

    component StagePill: Rectangle {
        id: pill
        required property string title
        required property string symbol
        required property color tint
        implicitWidth: pillRow.implicitWidth + 22
        implicitHeight: pillRow.implicitHeight + 10
        radius: height / 2
        color: CendrelTheme.panelRaised
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 7
            SymbolIcon { name: pill.symbol; size: 12; color: pill.tint; anchors.verticalCenter: parent.verticalCenter }
            StaticText {
                text: pill.title
                font.pixelSize: 10
                font.weight: Font.Black
                font.letterSpacing: 1
                color: CendrelTheme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 34
        anchors.rightMargin: 34
        // Closer on a short screen, so that the tiles keep their room above the window's edge.
        spacing: dashboard.height < 720 ? 14 : 26

        Item { Layout.fillHeight: true; Layout.minimumHeight: 22 }

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 620
            Layout.leftMargin: 34
            Layout.rightMargin: 34
            Layout.preferredHeight: 360
            Layout.minimumHeight: 120
            Layout.fillHeight: true
            Layout.maximumHeight: 360

            VideoRadar {
                id: radar
                objectName: "radar"
                anchors.fill: parent
                progress: dashboard.presentation.overallFraction
                isPaused: dashboard.isPaused
                reduceMotion: dashboard.reduceMotion
                refreshInterval: 1
                Accessible.role: Accessible.ProgressBar
                Accessible.name: L10n.tr("Scan progress", L10n.revision)
                Accessible.description: dashboard.presentation.radarPercent
            }
            Rectangle {
                anchors.centerIn: parent
                width: badge.implicitWidth + 36
                height: badge.implicitHeight + 36
                radius: 22
                color: CendrelTheme.panel
                border.color: CendrelTheme.stroke
                Column {
                    id: badge
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolIcon {
                        objectName: "radarSymbol"
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: dashboard.presentation.radarSymbol
                        size: 28
                        color: dashboard.isPaused ? CendrelTheme.orange : CendrelTheme.cyan
                    }
                    SteadyText {
                        objectName: "radarPercent"
                        anchors.horizontalCenter: parent.horizontalCenter
                        widest: dashboard.presentation.radarWidestPercent
                        horizontalAlignment: Text.AlignHCenter
                        text: dashboard.presentation.radarPercent
                        font.pixelSize: 26
                        font.weight: Font.Black
                        color: CendrelTheme.textPrimary
                    }
                    StaticText {
                        objectName: "radarCaption"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: dashboard.presentation.radarCaption
                        font.pixelSize: 10
                        font.weight: Font.Black
                        font.letterSpacing: 1.2
                        color: CendrelTheme.textMuted
                    }
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            spacing: 10

            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                StagePill { title: L10n.tr("LOCAL", L10n.revision); symbol: "lock.shield.fill"; tint: CendrelTheme.green }
                StagePill { title: L10n.tr("VIDEO-FIRST", L10n.revision); symbol: "film.fill"; tint: CendrelTheme.cyan }
                StagePill { title: L10n.tr("PROOF", L10n.revision); symbol: "checkmark.seal.fill"; tint: CendrelTheme.magenta }
            }
            StaticText {
                objectName: "dashboardHeadline"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dashboard.presentation.headline
                font.pixelSize: 26
                font.weight: Font.Black
                color: CendrelTheme.textPrimary
            }
            // The files at work change with every step: two lines are kept for them.
            SteadyText {
                objectName: "dashboardDetail"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 720
                lines: 2
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideMiddle
                text: dashboard.presentation.detail
                font.pixelSize: 14
                color: CendrelTheme.textSecondary
            }
            StaticText {
                objectName: "dashboardPatience"
                visible: !dashboard.isPaused && dashboard.presentation.hasPatienceNote
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 720
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                text: dashboard.presentation.patienceNote
                font.pixelSize: 12
                font.bold: true
                color: CendrelTheme.yellow
            }
        }

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            implicitHeight: stages.implicitHeight + 40
            radius: 18
            color: CendrelTheme.panel
            border.color: CendrelTheme.stroke

            Column {
                id: stages
                anchors.fill: parent
                anchors.margins: 20
                spacing: 10
                // The rows stay while their values change: only what changed is drawn again.
                Repeater {
                    model: dashboard.presentation.stages.length
                    delegate: ScanStageBar {
                        required property int index
                        readonly property var row: dashboard.presentation.stages[index]
                        objectName: "stageBar" + index
                        width: stages.width
                        title: row.title
                        value: row.value
                        count: row.count
                        tint: row.tint
                        accessibilityValue: row.accessibilityValue
                        widestCount: row.widestCount
                    }
                }
            }
        }

        // The tiles at their own widths where there is room; narrower, each alike, where there is
        // not (a small screen with the sidebar shown), so that the row never runs past the view.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            spacing: 12
            Repeater {
                model: dashboard.presentation.metrics.length
                delegate: ScanMetricChip {
                    required property int index
                    readonly property var chip: dashboard.presentation.metrics[index]
                    Layout.fillWidth: true
                    Layout.preferredWidth: implicitWidth
                    Layout.minimumWidth: 96
                    objectName: "dashboardMetric" + index
                    title: chip.title
                    value: chip.value
                    tint: chip.tint
                    accessibleName: chip.accessibilityLabel
                    widestValue: chip.widestValue
                }
            }
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 28 }
    }
}
