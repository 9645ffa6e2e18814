pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Scan pane: result precision, what a scan looks through, and the incoming monitor with its
// switch, its options and the folder roles.
ColumnLayout {
    id: scan

    required property SettingsController controller
    readonly property var values: controller.values
    readonly property bool monitorOn: controller.isIncomingMonitorEnabled

    Layout.fillWidth: true
    spacing: 14

    SettingsHeader {
        title: L10n.tr("Scan Settings", L10n.revision)
        subtitle: L10n.tr("Control the balance between speed, coverage, and review effort.", L10n.revision)
        systemImage: "waveform.path.ecg.rectangle"
    }
    SettingsSection {
        title: L10n.tr("Result Precision", L10n.revision)
        subtitle: L10n.tr("Choose which match strengths appear in the results.", L10n.revision)
        systemImage: "scope"
        SettingsSegmentedOrMenuPicker {
            objectName: "precisionPicker"
            title: L10n.tr("Result Precision", L10n.revision)
            options: scan.controller.precisionOptions
            currentIndex: scan.controller.precisionIndex
            onActivated: value => scan.controller.setText("resultPrecisionRaw", value)
        }
        SettingsInlineHelp {
            objectName: "precisionHelp"
            text: scan.controller.precisionHelp
        }
    }
    SettingsSection {
        title: L10n.tr("Discovery", L10n.revision)
        subtitle: L10n.tr("Decide what the scanner is allowed to look through.", L10n.revision)
        systemImage: "magnifyingglass"
        SettingsToggle {
            objectName: "useFingerprintCache"
            title: L10n.tr("Use fingerprint cache", L10n.revision)
            detail: L10n.tr("Reuses existing metadata, hashes, and visual fingerprints when files have not changed.", L10n.revision)
            systemImage: "externaldrive.badge.checkmark"
            isOn: scan.values.useFingerprintCache
            onToggled: value => scan.controller.setFlag("useFingerprintCache", value)
        }
        SettingsToggle {
            objectName: "scanHiddenFiles"
            title: L10n.tr("Scan hidden files", L10n.revision)
            detail: L10n.tr("Includes files and folders that Finder usually hides.", L10n.revision)
            systemImage: "eye"
            isOn: scan.values.scanHiddenFiles
            onToggled: value => scan.controller.setFlag("scanHiddenFiles", value)
        }
        SettingsToggle {
            objectName: "scanInsideMediaBundles"
            title: L10n.tr("Scan inside media library bundles", L10n.revision)
            detail: L10n.tr("Includes supported Photos, Final Cut Pro, iMovie, Aperture, and DaVinci Resolve libraries.", L10n.revision)
            systemImage: "shippingbox"
            isOn: scan.values.scanInsideMediaBundles
            onToggled: value => scan.controller.setFlag("scanInsideMediaBundles", value)
        }
    }
    SettingsSection {
        title: L10n.tr("Incoming Monitor", L10n.revision)
        subtitle: L10n.tr("Watches authorized folders for new videos and checks them without lowering match quality.", L10n.revision)
        systemImage: "dot.radiowaves.left.and.right"
        SettingsActionRow {
            objectName: "monitorSwitch"
            title: L10n.tr("Monitor authorized folders", L10n.revision)
            detail: L10n.tr("Checks new videos against the saved index after copies finish. Scanned folders are monitored automatically.", L10n.revision)
            systemImage: "folder.badge.gearshape"
            actionTitle: scan.controller.monitorActionTitle
            onTriggered: scan.controller.toggleIncomingMonitor()
        }
        SettingsToggle {
            objectName: "incomingMonitorPaused"
            enabled: scan.monitorOn
            title: L10n.tr("Pause incoming monitor", L10n.revision)
            detail: L10n.tr("Stops queue processing immediately without forgetting pending files.", L10n.revision)
            systemImage: "pause.circle"
            isOn: scan.values.incomingMonitorPaused
            onToggled: value => scan.controller.setFlag("incomingMonitorPaused", value)
        }
        SettingsToggle {
            objectName: "incomingMonitorOnlyWhenCharging"
            enabled: scan.monitorOn
            title: L10n.tr("Run heavy verification only on power", L10n.revision)
            detail: L10n.tr("Checks new videos on battery when energy and temperature allow.", L10n.revision)
            systemImage: "powerplug"
            isOn: scan.values.incomingMonitorOnlyWhenCharging
            onToggled: value => scan.controller.setFlag("incomingMonitorOnlyWhenCharging", value)
        }
        SettingsToggle {
            objectName: "incomingMonitorTagDuplicates"
            enabled: scan.monitorOn
            title: L10n.tr("Tag verified incoming duplicates", L10n.revision)
            detail: L10n.tr("Adds a localized Finder tag after full verification confirms a duplicate.", L10n.revision)
            systemImage: "tag"
            isOn: scan.values.incomingMonitorTagDuplicates
            onToggled: value => scan.controller.setFlag("incomingMonitorTagDuplicates", value)
        }
        SettingsToggle {
            objectName: "incomingMonitorNotify"
            enabled: scan.monitorOn
            title: L10n.tr("Notify when a duplicate is verified", L10n.revision)
            detail: L10n.tr("Notifications are sent only after the full scan-quality decision is complete.", L10n.revision)
            systemImage: "bell"
            isOn: scan.values.incomingMonitorNotify
            onToggled: value => scan.controller.setFlag("incomingMonitorNotify", value)
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                textFormat: Text.PlainText
                text: L10n.tr("Folder roles", L10n.revision)
                font.pixelSize: 13
                font.bold: true
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: L10n.tr("Choose which folders are watched and which indexed libraries are searched for duplicates.", L10n.revision)
                font.pixelSize: 11
                wrapMode: Text.Wrap
                color: CleanupTheme.secondary
            }
        }
        SettingsInlineHelp {
            objectName: "noRootsHelp"
            visible: scan.controller.libraryRoots.length === 0
            text: L10n.tr("No authorized folders are available.", L10n.revision)
        }
        Rectangle {
            visible: scan.controller.libraryRoots.length > 0
            Layout.fillWidth: true
            implicitHeight: roots.implicitHeight
            radius: 8
            color: Qt.rgba(CleanupTheme.text.r, CleanupTheme.text.g, CleanupTheme.text.b, 0.04)
            ColumnLayout {
                id: roots
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: scan.controller.libraryRoots
                    delegate: ColumnLayout {
                        id: rootEntry
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        SettingsLibraryRootRow {
                            Layout.fillWidth: true
                            Layout.margins: 8
                            root: rootEntry.modelData
                            onAutomaticRequested: scan.controller.setRootAutomatic(rootEntry.modelData.id)
                            onMonitoringRequested: enabled => scan.controller.setRootMonitoring(rootEntry.modelData.id, enabled)
                            onComparisonRequested: enabled => scan.controller.setRootComparison(rootEntry.modelData.id, enabled)
                        }
                        Rectangle {
                            visible: rootEntry.index < scan.controller.libraryRoots.length - 1
                            Layout.fillWidth: true
                            Layout.leftMargin: 38
                            implicitHeight: 1
                            color: CleanupTheme.stroke
                        }
                    }
                }
            }
        }
        SettingsInlineHelp {
            objectName: "queueSummary"
            text: scan.controller.incomingQueueSummary
        }
        SettingsInlineHelp {
            objectName: "monitorStatus"
            text: scan.controller.monitorStatusDescription
        }
        SettingsInlineHelp {
            objectName: "loginItemLine"
            text: scan.controller.loginItemLine
        }
    }
}
