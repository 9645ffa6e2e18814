import QtQuick
import QtQuick.Controls
import veradon

// The media bundle a copy lies in: the bundle software and the bundle's name in an orange capsule.
Rectangle {
    id: badge

    property string displayName
    property string accessibilityLabel
    property real maximumWidth: 320

    implicitWidth: Math.min(maximumWidth, row.implicitWidth + 16)
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.16)
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibilityLabel

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "shippingbox.fill"
            color: CleanupTheme.orange
            size: 12
        }
        Label {
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, badge.maximumWidth - 34)
            text: badge.displayName
            color: CleanupTheme.orange
            font.pixelSize: 11
            font.weight: Font.Black
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
