pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Privacy pane: what stays local, and the resets of saved decisions (never disabled: a busy
// model refuses them and the notice says why).
ColumnLayout {
    id: privacy

    required property SettingsController controller

    Layout.fillWidth: true
    spacing: 14

    SettingsHeader {
        title: L10n.tr("Privacy and Safety", L10n.revision)
        subtitle: L10n.tr("The app is designed around local proof and reversible cleanup.", L10n.revision)
        systemImage: "lock.shield"
    }
    SettingsSection {
        title: L10n.tr("Local Analysis", L10n.revision)
        subtitle: L10n.tr("Video metadata, hashes, thumbnails, and proof frames stay on this Mac.", L10n.revision)
        systemImage: "desktopcomputer"
        GridLayout {
            id: signals
            Layout.fillWidth: true
            columns: Math.max(1, Math.floor((width + 10) / (160 + 10)))
            columnSpacing: 10
            rowSpacing: 10
            Repeater {
                model: [
                    {title: "Network", value: "No uploads", symbol: "network.slash"},
                    {title: "Cleanup", value: "Trash only", symbol: "trash"},
                    {title: "Proof", value: "Frame review", symbol: "rectangle.stack.badge.play"}
                ]
                delegate: SafetySignal {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    title: L10n.tr(modelData.title, L10n.revision)
                    value: L10n.tr(modelData.value, L10n.revision)
                    systemImage: modelData.symbol
                }
            }
        }
    }
    SettingsSection {
        title: L10n.tr("Saved Decisions", L10n.revision)
        subtitle: L10n.tr("Reset decisions that affect future scans without touching your videos.", L10n.revision)
        systemImage: "arrow.counterclockwise"
        SettingsActionRow {
            objectName: "resetIgnored"
            title: L10n.tr("Reset ignored matches", L10n.revision)
            detail: L10n.tr("Makes ignored duplicate groups eligible to appear again after a scan.", L10n.revision)
            systemImage: "eye"
            actionTitle: L10n.tr("Reset", L10n.revision)
            enabled: privacy.controller.canResetDecisions
            onTriggered: privacy.controller.requestConfirmation("reset-ignored")
        }
        SettingsActionRow {
            objectName: "resetProtected"
            title: L10n.tr("Reset protected folders", L10n.revision)
            detail: L10n.tr("Removes every app-level protected folder rule.", L10n.revision)
            systemImage: "lock.open"
            destructive: true
            actionTitle: privacy.controller.defaultActionTitle(true) + (L10n.revision < 0 ? "" : "")
            enabled: privacy.controller.canResetDecisions
            onTriggered: privacy.controller.requestConfirmation("reset-protected")
        }
    }
}
