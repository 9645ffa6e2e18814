import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The General pane: the interface language, the workflow switches and the software updates.
ColumnLayout {
    id: general

    required property SettingsController controller
    // The SoftwareUpdateManager; null in builds and tests without one (the section is then inert).
    required property var updates
    // The menus' commands behind "Check for Updates…"; null: the button is disabled.
    required property MainWindowCommands commands
    readonly property bool hasUpdates: updates !== null && updates !== undefined
    readonly property var values: controller.values

    Layout.fillWidth: true
    spacing: 14

    SettingsHeader {
        title: L10n.tr("Settings", L10n.revision)
        subtitle: L10n.tr("Tune how Veradon scans, decides, and cleans up.", L10n.revision)
        systemImage: "film.stack"
    }
    SettingsSection {
        title: L10n.tr("Language", L10n.revision)
        subtitle: L10n.tr("Choose the language used by the app interface.", L10n.revision)
        systemImage: "globe"
        ComboBox {
            objectName: "languagePicker"
            Layout.preferredWidth: 280
            model: general.controller.languageOptions
            textRole: "title"
            valueRole: "value"
            currentIndex: general.controller.languageIndex
            Accessible.name: L10n.tr("Language", L10n.revision)
            onActivated: index => general.controller.setText("languageRaw", general.controller.languageOptions[index].value)
        }
        SettingsInlineHelp {
            objectName: "languageHelp"
            text: general.controller.languageHelp
        }
    }
    SettingsSection {
        title: L10n.tr("Workflow", L10n.revision)
        subtitle: L10n.tr("Make common scan actions feel immediate without hiding what happens.", L10n.revision)
        systemImage: "point.3.connected.trianglepath.dotted"
        SettingsToggle {
            objectName: "autoStartDroppedFolders"
            title: L10n.tr("Start scanning after a folder drop", L10n.revision)
            detail: L10n.tr("Dropped folders replace the current folder list and can begin scanning immediately.", L10n.revision)
            systemImage: "folder.badge.plus"
            isOn: general.values.autoStartDroppedFolders
            onToggled: value => general.controller.setFlag("autoStartDroppedFolders", value)
        }
        SettingsToggle {
            objectName: "showSmartSelectReport"
            title: L10n.tr("Show Smart Select report after selecting", L10n.revision)
            detail: L10n.tr("Opens the explanation sheet so you can see why files were skipped.", L10n.revision)
            systemImage: "questionmark.circle"
            isOn: general.values.showSmartSelectReport
            onToggled: value => general.controller.setFlag("showSmartSelectReport", value)
        }
    }
    SettingsSection {
        objectName: "softwareUpdatesSection"
        title: L10n.tr("Software Updates", L10n.revision)
        subtitle: general.controller.updatesSubtitle(general.hasUpdates && general.updates.updatesItself) + (L10n.revision < 0 ? "" : "")
        systemImage: "arrow.down.circle"
        Switch {
            objectName: "automaticallyChecks"
            // A disabled switch is otherwise heard without its text.
            Accessible.name: text
            text: L10n.tr("Automatically check for updates", L10n.revision)
            checked: general.hasUpdates && general.updates.automaticallyChecks
            enabled: general.hasUpdates && general.updates.isAvailable
            onToggled: general.updates.automaticallyChecks = checked
        }
        Switch {
            objectName: "automaticallyDownloads"
            // A disabled switch is otherwise heard without its text.
            Accessible.name: text
            text: L10n.tr("Automatically download and install updates", L10n.revision)
            checked: general.hasUpdates && general.updates.automaticallyDownloads
            enabled: general.hasUpdates && general.updates.isAvailable && general.updates.allowsAutomaticUpdates
            onToggled: general.updates.automaticallyDownloads = checked
        }
        RowLayout {
            Layout.fillWidth: true
            CheckForUpdatesButton {
                commands: general.commands
            }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                objectName: "lastChecked"
                visible: text.length > 0
                text: general.hasUpdates ? general.controller.lastCheckedText(general.updates.lastCheckDate) + (L10n.revision < 0 ? "" : "") : ""
                font.pixelSize: 11
                color: CleanupTheme.secondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            SettingsInlineHelp {
                objectName: "updateHelp"
                Layout.fillWidth: true
                visible: text.length > 0
                text: general.hasUpdates ? general.controller.updateStatusHelp(general.updates.isWaitingToInstall,
                                                          general.updates.isReadyToInstallOnQuit) + (L10n.revision < 0 ? "" : "") : ""
            }
            Button {
                objectName: "installAndRelaunchButton"
                visible: general.hasUpdates && general.controller.offersInstallAndRelaunch(general.updates.isReadyToInstallOnQuit)
                enabled: general.hasUpdates && general.controller.canInstallAndRelaunch(general.updates.isWaitingToInstall,
                                                                                       general.updates.isReadyToInstallOnQuit)
                text: L10n.tr("Install and Relaunch", L10n.revision)
                Accessible.name: text
                onClicked: general.updates.installAndRelaunch()
            }
        }
        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "updateError"
            visible: text.length > 0
            Layout.fillWidth: true
            text: general.hasUpdates ? general.updates.errorMessage : ""
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 13
            color: CleanupTheme.red
        }
    }
}
