import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A button with a symbol before its title (or the symbol alone when `iconOnly`), and a help text
// shown on hover.
Button {
    id: button
    FocusFrame { shown: button.visualFocus }

    property string symbol
    property bool iconOnly: false
    property string help
    property color tint: CleanupTheme.cyan
    property bool prominent: false

    highlighted: prominent
    palette.dark: tint
    palette.brightText: "white"
    display: iconOnly ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
    Accessible.name: text
    Accessible.description: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 600

    // The title is cut short with an ellipsis where the button is given less than its width; the
    // accessible name keeps it whole.
    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            Layout.preferredWidth: size
            Layout.preferredHeight: size
            visible: button.symbol.length > 0
            name: button.symbol
            color: button.prominent ? "white" : CleanupTheme.text
            opacity: button.enabled ? 1 : 0.4
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            // Set, so that mirroring puts an English title beside the symbol right to left too.
            horizontalAlignment: Text.AlignLeft
            visible: !button.iconOnly
            text: button.text
            elide: Text.ElideRight
            font: button.font
            color: button.prominent ? "white" : CleanupTheme.text
            opacity: button.enabled ? 1 : 0.4
        }
    }
}
