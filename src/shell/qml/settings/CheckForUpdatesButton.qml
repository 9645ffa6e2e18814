import QtQuick
import QtQuick.Controls
import veradon

// "Check for Updates…": the Help menu's item of the same name, with its enable rule and its action
// (a check, and the update dialog that follows it); disabled without commands.
Button {
    id: button

    // The menus' commands (MainWindowCommands) whose "checkForUpdates" item the button is.
    required property MainWindowCommands commands

    objectName: "checkForUpdatesButton"
    text: L10n.tr("Check for Updates…", L10n.revision)
    enabled: button.commands !== null && button.commands.isEnabled("checkForUpdates", button.commands.revision)
    Accessible.name: text
    onClicked: if (button.commands) button.commands.trigger("checkForUpdates")
}
