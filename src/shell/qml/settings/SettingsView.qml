pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The content of the settings window: five tabs (General, Scan, Cleanup, Privacy, Advanced) in the
// shared pane frame, the scan-archive progress card while an export or import runs, the reset
// confirmation and the monitor consent alert. The window hosting it gives the application-wide
// model, the model of the main window the archive actions work on, the update manager and the
// desktop's reduced-motion setting.
Item {
    id: view

    required property ScanViewModel viewModel
    // The archive actions' model (the main window worked in last); null: viewModel.
    property ScanViewModel archiveModel: null
    // The SoftwareUpdateManager.
    // (null in builds and tests without one)
    required property var updates
    // The menus' commands (MainWindowCommands) behind "Check for Updates…", which opens the update
    // dialog as the Help menu's item does; null: that button is disabled.
    property MainWindowCommands commands: null
    property bool reduceMotion: false
    readonly property SettingsController controller: SettingsController {
        model: view.viewModel
        archiveModel: view.archiveModel
    }
    readonly property var archiveCard: controller.archiveCard
    readonly property var confirmationAlert: controller.confirmationAlert
    readonly property bool confirmationShown: confirmationAlert.title !== undefined
    readonly property bool consentShown: controller.isConfirmingIncomingMonitor
    readonly property var consentAlert: controller.consentAlert

    objectName: "settingsView"
    implicitWidth: 780
    implicitHeight: 640
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    onConfirmationShownChanged: confirmationShown ? confirmation.open() : confirmation.close()
    onConsentShownChanged: consentShown ? consent.open() : consent.close()

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Repeater {
                model: [
                    {name: "General", symbol: "gearshape"},
                    {name: "Scan", symbol: "waveform.path.ecg.rectangle"},
                    {name: "Cleanup", symbol: "wand.and.stars"},
                    {name: "Privacy", symbol: "lock.shield"},
                    {name: "Advanced", symbol: "slider.horizontal.3"}
                ]
                delegate: TabButton {
                    id: tab
                    FocusFrame { shown: tab.visualFocus }
                    required property var modelData
                    objectName: "tab" + modelData.name
                    width: implicitWidth
                    text: L10n.tr(modelData.name, L10n.revision)
                    Accessible.name: text
                    background: Rectangle {
                        radius: 6
                        color: tab.checked ? CleanupTheme.raised : "transparent"
                    }
                    contentItem: Column {
                        spacing: 3
                        SymbolIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tab.modelData.symbol
                            size: 20
                            color: tab.checked ? CleanupTheme.cyan : CleanupTheme.secondary
                        }
                        Label {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.text
                            font.pixelSize: 11
                            color: tab.checked ? CleanupTheme.cyan : CleanupTheme.text
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            SettingsPane {
                objectName: "generalPane"
                controller: view.controller
                reduceMotion: view.reduceMotion
                SettingsGeneralPane {
                    controller: view.controller
                    updates: view.updates
                    commands: view.commands
                }
            }
            SettingsPane {
                objectName: "scanPane"
                controller: view.controller
                reduceMotion: view.reduceMotion
                SettingsScanPane {
                    controller: view.controller
                }
            }
            SettingsPane {
                objectName: "cleanupPane"
                controller: view.controller
                reduceMotion: view.reduceMotion
                SettingsCleanupPane {
                    controller: view.controller
                }
            }
            SettingsPane {
                objectName: "privacyPane"
                controller: view.controller
                reduceMotion: view.reduceMotion
                SettingsPrivacyPane {
                    controller: view.controller
                }
            }
            SettingsPane {
                objectName: "advancedPane"
                controller: view.controller
                reduceMotion: view.reduceMotion
                SettingsAdvancedPane {
                    controller: view.controller
                }
            }
        }
    }

    ScanArchiveProgressView {
        objectName: "archiveCard"
        anchors.fill: parent
        visible: view.archiveCard.title !== undefined
        title: view.archiveCard.title ?? ""
        status: view.archiveCard.status ?? ""
        progress: view.archiveCard.progress ?? 0
        progressLabel: view.archiveCard.accessibilityLabel ?? ""
        percentText: view.archiveCard.percentText ?? ""
        cancellable: view.archiveCard.cancellable ?? false
        onCancelRequested: view.controller.cancelArchiveImport()
    }

    Alert {
        id: confirmation
        objectName: "confirmationAlert"
        title: view.confirmationAlert.title ?? ""
        message: view.confirmationAlert.message ?? ""
        buttons: view.confirmationAlert.buttons ?? []
        onTriggered: action => view.controller.confirmationTriggered(action)
        onClosed: if (view.confirmationShown) view.controller.confirmationTriggered(0)
    }
    Alert {
        id: consent
        objectName: "consentAlert"
        title: view.consentAlert.title ?? ""
        message: view.consentAlert.message ?? ""
        buttons: view.consentShown ? view.consentAlert.buttons : []
        onTriggered: action => view.controller.consentTriggered(action)
        onClosed: if (view.consentShown) view.controller.consentTriggered(0)
    }
}
