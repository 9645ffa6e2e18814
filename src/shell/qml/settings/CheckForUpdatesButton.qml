import QtQuick
import QtQuick.Controls
import veradon

// "Check for Updates…": asks the update manager for a check; enabled while it can check (never
// without a manager).
Button {
    id: button

    // The SoftwareUpdateManager.
    required property var updates

    objectName: "checkForUpdatesButton"
    text: L10n.tr("Check for Updates…", L10n.revision)
    enabled: updates ? updates.canCheckForUpdates : false
    Accessible.name: text
    onClicked: if (updates) updates.checkForUpdates()
}
