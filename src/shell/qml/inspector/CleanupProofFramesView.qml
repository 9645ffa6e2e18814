pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The proof-frame grid: the copies' names over their columns, then one row per sampled position
// with its percentage and one 132 × 74 cell per copy (a placeholder where no frame could be made).
// "Loading proof frames" until the model publishes the focused group's frames.
Rectangle {
    id: frames

    // the presenter's frame grid: {isLoading, loadingText, headerNames, rows: [{id, label, cells}]}
    property var grid: ({})
    readonly property int cellWidth: 132
    readonly property int cellHeight: 74
    readonly property int labelWidth: 40

    implicitHeight: frames.grid.isLoading ?? true ? loading.implicitHeight + 48 : gridColumn.implicitHeight + 24
    radius: 8
    color: Qt.rgba(CleanupTheme.base.r, CleanupTheme.base.g, CleanupTheme.base.b, 0.58)
    border.width: 1
    border.color: CleanupTheme.stroke

    RowLayout {
        id: loading
        objectName: "proofLoading"
        visible: frames.grid.isLoading ?? true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 24
        spacing: 8
        BusyIndicator {
            implicitWidth: 18
            implicitHeight: 18
            running: loading.visible
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: frames.grid.loadingText ?? ""
            color: CleanupTheme.secondary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }

    // Right to left, the grid's start (the row labels, then the first copies) lies at the content's
    // right end; the view opens there, and goes there again when the direction changes.
    Flickable {
        id: scroller
        objectName: "proofScroller"
        anchors.fill: parent
        anchors.margins: 12
        function showStart(): void {
            contentX = scroller.LayoutMirroring.enabled ? Math.max(0, contentWidth - width) : 0
        }
        onContentWidthChanged: showStart()
        onWidthChanged: showStart()
        // The direction may change after the grid is laid out (the language chosen while it shows).
        LayoutMirroring.onEnabledChanged: showStart()
        visible: !(frames.grid.isLoading ?? true)
        contentWidth: gridColumn.implicitWidth
        contentHeight: gridColumn.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar {}

        Column {
            id: gridColumn
            spacing: 8

            Row {
                spacing: 8
                Item {
                    width: frames.labelWidth
                    height: 1
                }
                Repeater {
                    model: frames.grid.headerNames ?? []
                    delegate: Label {
                        textFormat: Text.PlainText
                        required property string modelData
                        width: frames.cellWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        elide: Text.ElideMiddle
                        color: CleanupTheme.secondary
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }
            Repeater {
                model: frames.grid.rows ?? []
                delegate: Row {
                    id: frameRow
                    required property var modelData
                    required property int index
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        objectName: "proofLabel" + frameRow.index
                        anchors.verticalCenter: parent.verticalCenter
                        width: frames.labelWidth
                        text: frameRow.modelData.label
                        color: CleanupTheme.cyan
                        font.pixelSize: 10
                        font.weight: Font.Black
                    }
                    Repeater {
                        model: frameRow.modelData.cells
                        delegate: Rectangle {
                            id: cell
                            required property var modelData
                            required property int index
                            objectName: "proofCell_" + frameRow.index + "_" + index
                            width: frames.cellWidth
                            height: frames.cellHeight
                            radius: 6
                            clip: true
                            color: cell.modelData.hasImage ? Qt.rgba(0, 0, 0, 0.24) : CleanupTheme.raised
                            Accessible.role: Accessible.Graphic
                            Accessible.name: cell.modelData.accessibilityLabel

                            Image {
                                objectName: "proofImage_" + frameRow.index + "_" + cell.index
                                anchors.fill: parent
                                visible: cell.modelData.hasImage
                                source: cell.modelData.source
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                Accessible.ignored: true
                            }
                            SymbolIcon {
                                objectName: "proofPlaceholder_" + frameRow.index + "_" + cell.index
                                anchors.centerIn: parent
                                visible: !cell.modelData.hasImage
                                name: "photo"
                                color: CleanupTheme.muted
                                size: 22
                            }
                        }
                    }
                }
            }
        }
    }
}
