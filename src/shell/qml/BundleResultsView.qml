pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The media bundles that hold grouped videos.
ListView {
    id: list

    required property ResultsCleanupController controller

    objectName: "bundleResults"
    clip: true
    spacing: 6
    topMargin: 12
    bottomMargin: 12
    model: controller.bundles
    ScrollBar.vertical: ScrollBar {}

    delegate: Rectangle {
        id: row
        required property string displayName
        required property string software
        required property int index

        objectName: "bundleRow" + index
        x: 16
        width: list.width - 32
        height: 44
        radius: 6
        color: CleanupTheme.panel
        border.color: CleanupTheme.stroke

        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            SymbolIcon {
                name: "shippingbox"
                color: CleanupTheme.orange
            }
            Label {
                Layout.fillWidth: true
                text: row.displayName
                elide: Text.ElideRight
                color: CleanupTheme.text
            }
        }
    }
}
