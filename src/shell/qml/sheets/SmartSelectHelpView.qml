pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Smart Select report: what Smart Select counted, the five rules it follows with their numbers,
// and the protected folders that made it skip files. It changes nothing. Open while the screen's
// `showsSmartSelectHelp` is set; closing it clears the flag.
Sheet {
    id: sheet

    required property ResultsCleanupController controller
    readonly property ResultSheetsPresenter presenter: ResultSheetsPresenter {
        controller: sheet.controller
    }
    readonly property var report: presenter.smartSelectReport
    readonly property bool shown: controller.showsSmartSelectHelp

    objectName: "smartSelectHelp"
    title: sheet.report.title
    minimumWidth: 560
    minimumHeight: 520
    idealHeight: 640
    onShownChanged: shown ? open() : close()
    onClosed: sheet.controller.showsSmartSelectHelp = false
    onReturnPressed: sheet.close()
    Component.onCompleted: if (shown) open()
    scrollTarget: scroller

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            Layout.fillWidth: true
            Layout.margins: 22
            title: sheet.report.title
            subtitle: sheet.report.subtitle
            doneObjectName: "smartSelectDone"
            onDone: sheet.close()
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        KeyboardScroll { target: scroller }
        // Drawn inside the pane's edge, which cuts off what lies beyond it.
        FocusFrame {
            parent: scroller
            anchors.margins: 1
            shown: scroller.activeFocus
        }
        Flickable {
            id: scroller
            objectName: "smartSelectScroller"
            // Tab reaches the pane to scroll it: a screen reader hears it by the report's title.
            Accessible.role: Accessible.Pane
            Accessible.name: sheet.report.title ?? ""
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: body.implicitHeight + 44
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Shown while the pane holds more than it shows, so that the rules below its edge are seen to be there.
            ScrollBar.vertical: ScrollBar {
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: body
                x: 22
                y: 22
                width: scroller.width - 44
                spacing: 18

                // Positioners, not layouts, hold the repeated items: Qt 6.4's layouts can crash while
                // laying out items that a changed list is replacing.
                Grid {
                    id: metricsGrid
                    Layout.fillWidth: true
                    columns: Math.max(1, Math.floor((body.width + 10) / 160))
                    columnSpacing: 10
                    rowSpacing: 10
                    Repeater {
                        model: sheet.report.metrics
                        delegate: Rectangle {
                            id: metric
                            required property var modelData
                            required property int index
                            objectName: "metric" + index
                            width: (metricsGrid.width - (metricsGrid.columns - 1) * metricsGrid.columnSpacing)
                                   / metricsGrid.columns
                            implicitHeight: metricColumn.implicitHeight + 24
                            radius: 8
                            color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.9)
                            ColumnLayout {
                                id: metricColumn
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 4
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "metricValue" + metric.index
                                    Layout.fillWidth: true
                                    text: metric.modelData.value
                                    color: CleanupTheme.text
                                    font.pixelSize: 22
                                    font.weight: Font.Black
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 16
                                    elide: Text.ElideRight
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: L10n.tr(metric.modelData.title, L10n.revision)
                                    color: CleanupTheme.secondary
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Label {
                        textFormat: Text.PlainText
                        text: sheet.report.rulesTitle
                        color: CleanupTheme.text
                        font.pixelSize: 14
                        font.bold: true
                    }
                    Column {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: sheet.report.rules
                        delegate: RowLayout {
                            id: rule
                            required property var modelData
                            required property int index
                            objectName: "rule" + index
                            width: parent ? parent.width : 0
                            spacing: 10
                            Item {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 22
                                implicitHeight: 18
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: rule.modelData.systemImage
                                    color: CleanupTheme.named(rule.modelData.tint)
                                    size: 16
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: rule.modelData.title
                                    color: CleanupTheme.text
                                    font.pixelSize: 12
                                    font.bold: true
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "ruleDetail" + rule.index
                                    Layout.fillWidth: true
                                    text: rule.modelData.detail
                                    color: CleanupTheme.secondary
                                    font.pixelSize: 11
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                    }
                }

                ColumnLayout {
                    objectName: "protectedFoldersFound"
                    Layout.fillWidth: true
                    visible: sheet.report.protectedFolderPaths.length > 0
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        text: sheet.report.protectedFoldersTitle
                        color: CleanupTheme.text
                        font.pixelSize: 14
                        font.bold: true
                    }
                    Column {
                    Layout.fillWidth: true
                    Repeater {
                        model: sheet.report.protectedFolderPaths
                        delegate: Label {
                            textFormat: Text.PlainText
                            required property string modelData
                            objectName: "protectedFoundPath"
                            width: parent ? parent.width : 0
                            text: modelData
                            color: CleanupTheme.secondary
                            font.pixelSize: 11
                            elide: Text.ElideMiddle
                        }
                    }
                    }
                }
            }
        }
    }
}
