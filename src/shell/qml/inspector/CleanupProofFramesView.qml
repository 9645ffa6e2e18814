pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The proof-frame grid: one row per sampled position with its percentage, and one column per copy
// with its name over one 132 × 74 cell per position (a placeholder where no frame could be made).
// "Loading proof frames" until the model publishes the focused group's frames.
Rectangle {
    id: frames

    // the presenter's frame grid: {isLoading, loadingText, headerNames, rows: [{id, label, cells}]}
    property var grid: ({})
    readonly property int cellWidth: 132
    readonly property int cellHeight: 74
    readonly property int labelWidth: 40
    // The control of the copies' columns, which takes the keys.
    readonly property Item keyTarget: columnsControl

    implicitHeight: frames.grid.isLoading ?? true ? loading.implicitHeight + 48 : frames.gridHeight + 24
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
        // The indicator exists only while the frames load: a stopped one fades out with an animation
        // that kept the window drawing after the frames had shown. (It sits in a plain item: a
        // layout of Qt 6.4 can crash laying out an item a repeater is taking away.)
        Item {
            implicitWidth: 18
            implicitHeight: 18
            Repeater {
                model: loading.visible ? 1 : 0
                delegate: BusyIndicator {
                    width: 18
                    height: 18
                }
            }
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

    FontMetrics {
        id: headerFont
        font.pixelSize: 10
        font.bold: true
    }
    readonly property var frameRows: frames.grid.rows ?? []
    readonly property var headerNames: frames.grid.headerNames ?? []
    readonly property real headerHeight: Math.ceil(headerFont.height)
    readonly property real gridHeight: headerHeight + frameRows.length * (cellHeight + 8)

    // The positions' labels, then one column per copy: its name over its frames. The columns are
    // made only while in view, so a group of a thousand copies costs what the shown ones cost. The
    // anchors and the list follow the layout's mirroring: right to left, the labels stand at the
    // right and the first copy next to them.
    Item {
        anchors.fill: parent
        anchors.margins: 12
        visible: !(frames.grid.isLoading ?? true)

        Column {
            id: labels
            anchors.left: parent.left
            spacing: 8
            Item {
                width: frames.labelWidth
                height: frames.headerHeight
            }
            Repeater {
                model: frames.frameRows
                delegate: Label {
                    textFormat: Text.PlainText
                    required property var modelData
                    required property int index
                    objectName: "proofLabel" + index
                    width: frames.labelWidth
                    height: frames.cellHeight
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.label
                    color: CleanupTheme.cyan
                    font.pixelSize: 10
                    font.weight: Font.Black
                }
            }
        }

        // The copies' columns take the Tab focus as one control, which shows its ring around them;
        // the keys scroll them a copy or a page of copies at a time.
        KeyboardScroll {
            target: columns
            control: columnsControl
            step: columnsControl.columnStep
        }
        Control {
            id: columnsControl
            objectName: "proofGrid"
            // A copy's column with the space after it.
            readonly property real columnStep: frames.cellWidth + columns.spacing
            // The room beside the labels, cut to the whole columns it holds (at least one), so the
            // grid shows whole copies only and a copy beyond its edge hides wholly until scrolled to.
            readonly property real room: parent.width - labels.width - anchors.leftMargin
            anchors.left: labels.right
            anchors.leftMargin: 8
            width: room < frames.cellWidth ? room
                                            : Math.floor((room + columns.spacing) / columnStep) * columnStep - columns.spacing
            height: parent.height
            padding: 0
            Accessible.role: Accessible.Table
            Accessible.name: L10n.tr("Proof frames", L10n.revision)
            FocusFrame { shown: columnsControl.visualFocus }

            ListView {
                id: columns
                objectName: "proofColumns"
                anchors.fill: parent
                orientation: ListView.Horizontal
                flickableDirection: Flickable.HorizontalFlick
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // A flick comes to rest on a copy's edge too.
                snapMode: ListView.SnapToItem
                model: frames.headerNames.length
                // The grid marks no column: a list view's highlight follows its current item and grows to
                // that item's height a few pixels a frame, so the window went on drawing for seconds after
                // a group's frames had shown.
                highlightFollowsCurrentItem: false
                ScrollBar.horizontal: ScrollBar {}

                // Each column's size and its cells' places follow from the grid's figures as soon as it is
                // made (no positioner settling it later), so the list never lays a column out again.
                delegate: Item {
                    id: column
                    required property int index
                    width: frames.cellWidth
                    height: frames.gridHeight

                    Label {
                        textFormat: Text.PlainText
                        objectName: "proofHeader_" + column.index
                        width: frames.cellWidth
                        height: frames.headerHeight
                        horizontalAlignment: Text.AlignHCenter
                        text: frames.headerNames[column.index] ?? ""
                        elide: Text.ElideMiddle
                        color: CleanupTheme.secondary
                        font: headerFont.font
                    }
                    Repeater {
                        model: frames.frameRows
                        delegate: Rectangle {
                            id: cell
                            required property var modelData
                            required property int index
                            readonly property var content: modelData.cells[column.index] ?? ({})
                            objectName: "proofCell_" + cell.index + "_" + column.index
                            y: frames.headerHeight + 8 + cell.index * (frames.cellHeight + 8)
                            width: frames.cellWidth
                            height: frames.cellHeight
                            radius: 6
                            clip: true
                            color: cell.content.hasImage ?? false ? Qt.rgba(0, 0, 0, 0.24) : CleanupTheme.raised
                            Accessible.role: Accessible.Graphic
                            Accessible.name: cell.content.accessibilityLabel ?? ""

                            Image {
                                objectName: "proofImage_" + cell.index + "_" + column.index
                                anchors.fill: parent
                                visible: cell.content.hasImage ?? false
                                source: cell.content.source ?? ""
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                Accessible.ignored: true
                            }
                            SymbolIcon {
                                objectName: "proofPlaceholder_" + cell.index + "_" + column.index
                                anchors.centerIn: parent
                                visible: !(cell.content.hasImage ?? false)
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
