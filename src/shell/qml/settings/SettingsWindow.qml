import QtQuick
import QtQuick.Controls
import veradon

// The settings window, on the application's model and the update manager; its archive actions work
// on the model of the main window worked in last. Made anew for every opening.
ApplicationWindow {
    id: window

    required property ScanViewModel viewModel
    // The update manager (SoftwareUpdateManager); null in builds and tests without one.
    required property var updates
    // The menus' commands behind "Check for Updates…" (the window manager's).
    property MainWindowCommands commands: null
    // Kept up to date by the window manager.
    property ScanViewModel archiveModel: null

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
        archiveModel: window.archiveModel
        updates: window.updates
        commands: window.commands
        reduceMotion: SceneEnvironment.reduceMotion
    }
}
