import QtQuick
import QtQuick.Controls
import veradon

// "Check for Updates…": asks the update manager for a check; enabled while it can check.
Button {
    id: button

    // The SoftwareUpdateManager.
    required property var updates

    objectName: "checkForUpdatesButton"
    text: L10n.tr("Check for Updates…", L10n.revision)
    enabled: updates.canCheckForUpdates
    Accessible.name: text
    onClicked: updates.checkForUpdates()
}
