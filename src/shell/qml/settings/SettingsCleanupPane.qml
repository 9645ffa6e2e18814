pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Cleanup pane: the keeper strategy (with the ordered preferred folders under "Prefer selected
// folders"), what Smart Select may select, and the protected folders.
ColumnLayout {
    id: cleanup

    required property SettingsController controller
    readonly property var values: controller.values

    Layout.fillWidth: true
    spacing: 14

    SettingsHeader {
        title: L10n.tr("Cleanup Rules", L10n.revision)
        subtitle: L10n.tr("Set how the app chooses what stays before anything moves to Trash.", L10n.revision)
        systemImage: "wand.and.stars"
    }
    SettingsSection {
        title: L10n.tr("Keeper Strategy", L10n.revision)
        subtitle: L10n.tr("Choose the rule used to mark the copy that stays on your Mac.", L10n.revision)
        systemImage: "checkmark.seal"
        RowLayout {
            spacing: 10
            Label {
                textFormat: Text.PlainText
                text: L10n.tr("Keeper Strategy", L10n.revision)
                color: CleanupTheme.text
            }
            ComboBox {
                objectName: "keeperPicker"
                Layout.preferredWidth: 300
                model: cleanup.controller.keeperOptions
                textRole: "title"
                valueRole: "value"
                currentIndex: cleanup.controller.keeperIndex
                Accessible.name: L10n.tr("Keeper Strategy", L10n.revision)
                onActivated: index => cleanup.controller.setText("keeperStrategyRaw", cleanup.controller.keeperOptions[index].value)
            }
        }
        SettingsInlineHelp {
            objectName: "keeperHelp"
            text: cleanup.controller.keeperHelp
        }
        FolderRulesList {
            objectName: "keeperFolders"
            visible: cleanup.controller.showsPreferredFolders
            ordered: true
            title: L10n.tr("Preferred keeper folders", L10n.revision)
            emptyTitle: L10n.tr("No preferred folders", L10n.revision)
            folders: cleanup.controller.preferredKeeperFolders
            systemImage: "folder.badge.checkmark"
            addTitle: L10n.tr("Add Folder", L10n.revision)
            onAddRequested: cleanup.controller.addPreferredKeeperFolder()
            onRemoveRequested: path => cleanup.controller.removePreferredKeeperFolder(path)
            onMoveUpRequested: index => cleanup.controller.movePreferredKeeperFolderUp(index)
            onMoveDownRequested: index => cleanup.controller.movePreferredKeeperFolderDown(index)
        }
    }
    SettingsSection {
        title: L10n.tr("Automatic Selection", L10n.revision)
        subtitle: L10n.tr("Decide which files Smart Select may mark for Trash.", L10n.revision)
        systemImage: "checkmark.square"
        Repeater {
            model: [
                {name: "allowTaggedFiles", title: "Allow Finder-tagged files",
                 detail: "Tagged files are usually skipped because tags can signal intentional organization.", symbol: "tag"},
                {name: "allowBundleFiles", title: "Allow files inside media bundles",
                 detail: "Bundle files are usually skipped because they may belong to an app library or project.", symbol: "shippingbox"},
                {name: "allowWholeFolderCleanup", title: "Offer whole-folder cleanup",
                 detail: "Shows folder shortcuts only when every known video inside that folder is already selected.", symbol: "folder.badge.minus"},
                {name: "confirmBeforeTrash", title: "Confirm before moving to Trash",
                 detail: "Shows a final summary before selected files or folders are sent to the macOS Trash.", symbol: "hand.raised"}
            ]
            delegate: SettingsToggle {
                id: selectionToggle
                required property var modelData
                objectName: modelData.name
                title: L10n.tr(modelData.title, L10n.revision)
                detail: L10n.tr(modelData.detail, L10n.revision)
                systemImage: modelData.symbol
                isOn: cleanup.values[modelData.name]
                onToggled: value => cleanup.controller.setFlag(selectionToggle.modelData.name, value)
            }
        }
    }
    SettingsSection {
        title: L10n.tr("Protected Folders", L10n.revision)
        subtitle: L10n.tr("Smart Select never selects files from these folders.", L10n.revision)
        systemImage: "lock"
        FolderRulesList {
            objectName: "protectedFolders"
            title: L10n.tr("Protected folders", L10n.revision)
            emptyTitle: L10n.tr("No protected folders", L10n.revision)
            folders: cleanup.controller.protectedFolders
            systemImage: "lock.fill"
            addTitle: L10n.tr("Add Folder", L10n.revision)
            onAddRequested: cleanup.controller.addProtectedFolder()
            onRemoveRequested: path => cleanup.controller.removeProtectedFolder(path)
        }
    }
}
