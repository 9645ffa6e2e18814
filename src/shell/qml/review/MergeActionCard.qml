import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One merge choice as a large button; the primary card is filled with its tint.
AbstractButton {
    id: card
    FocusFrame { shown: card.visualFocus }

    property string title
    property string detail
    property string systemImage
    property color tint
    property bool isPrimary

    implicitHeight: implicitContentHeight + 24
    opacity: enabled ? 1 : 0.5
    Accessible.name: title

    background: Rectangle {
        radius: 10
        color: card.isPrimary ? card.tint : CleanupTheme.panel
        border.width: card.isPrimary ? 0 : 1
        border.color: card.tint
    }
    contentItem: RowLayout {
        spacing: 10
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: card.systemImage
            size: 20
            color: card.isPrimary ? "white" : card.tint
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                textFormat: Text.PlainText
                objectName: "mergeCardTitle"
                Layout.fillWidth: true
                text: card.title
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                color: card.isPrimary ? "white" : CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.detail
                font.pixelSize: 11
                wrapMode: Text.Wrap
                color: card.isPrimary ? Qt.rgba(1, 1, 1, 0.85) : CleanupTheme.secondary
            }
        }
    }
}
