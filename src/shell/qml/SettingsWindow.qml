import QtQuick
import QtQuick.Controls
import veradon

// The settings window, on the application's model and the update manager.
ApplicationWindow {
    id: window

    required property ScanViewModel viewModel
    // The update manager (SoftwareUpdateManager); null in builds and tests without one.
    required property var updates

    objectName: "settingsWindow"
    width: 780
    height: 640
    visible: false
    title: L10n.tr("Settings", L10n.revision)
    color: CleanupTheme.base
    LayoutMirroring.enabled: SceneEnvironment.isRightToLeft(L10n.revision)
    LayoutMirroring.childrenInherit: true

    SettingsView {
        anchors.fill: parent
        viewModel: window.viewModel
        updates: window.updates
    }
}
