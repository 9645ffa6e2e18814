import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A menu item that shows its action's keyboard shortcut after its text.
MenuItem {
    id: item

    readonly property string shortcutText: item.action && item.action.shortcut ? String(item.action.shortcut) : ""

    contentItem: RowLayout {
        spacing: 28
        opacity: item.enabled ? 1 : 0.35

        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: item.text
            font: item.font
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            objectName: "menuItemShortcut"
            visible: item.shortcutText !== ""
            text: item.shortcutText
            font: item.font
            color: CleanupTheme.secondary
        }
    }
}
