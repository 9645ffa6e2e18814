import QtQuick
import QtQuick.Controls
import veradon

// The settings window's content. This stand-in names the window only; the settings panes replace it.
Item {
    required property ScanViewModel viewModel
    // The update manager (SoftwareUpdateManager); null in builds and tests without one.
    required property var updates

    objectName: "settingsView"

    Label {
        anchors.centerIn: parent
        text: L10n.tr("Settings", L10n.revision)
        color: CleanupTheme.secondary
    }
}
