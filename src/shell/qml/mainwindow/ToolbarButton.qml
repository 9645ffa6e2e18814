import QtQuick
import QtQuick.Controls
import veradon

// One item of the main window's toolbar: a symbol and a title, with a help text on hover.
ToolButton {
    id: button
    FocusFrame { shown: button.visualFocus }

    property string symbol
    property string help
    property color tint: CendrelTheme.textPrimary

    display: AbstractButton.TextBesideIcon
    hoverEnabled: true
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600
    ToolTip.text: help
    Accessible.name: text
    Accessible.description: help

    contentItem: Row {
        spacing: 6
        opacity: button.enabled ? 1 : 0.4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 15
            color: button.tint
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: button.tint
        }
    }
    background: Rectangle {
        implicitHeight: 30
        radius: 7
        color: button.down ? Qt.rgba(1, 1, 1, 0.16) : button.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
    }
}
