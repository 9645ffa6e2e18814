import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Advanced pane: the scan cache, scan archives and stored folder access.
ColumnLayout {
    id: advanced

    required property SettingsController controller

    Layout.fillWidth: true
    spacing: 14

    SettingsHeader {
        title: L10n.tr("Advanced", L10n.revision)
        subtitle: L10n.tr("Maintain scan storage and folder access when troubleshooting.", L10n.revision)
        systemImage: "slider.horizontal.3"
    }
    SettingsSection {
        title: L10n.tr("Cache", L10n.revision)
        subtitle: L10n.tr("The cache speeds up repeat scans and can be rebuilt at any time.", L10n.revision)
        systemImage: "externaldrive"
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                textFormat: Text.PlainText
                text: L10n.tr("Cache database", L10n.revision)
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                objectName: "cachePath"
                Layout.fillWidth: true
                text: advanced.controller.cacheDisplayPath
                elide: Text.ElideMiddle
                color: CleanupTheme.secondary
            }
        }
        RowLayout {
            spacing: 8
            SymbolButton {
                objectName: "revealCache"
                text: L10n.tr("Show in Finder", L10n.revision)
                symbol: "magnifyingglass"
                onClicked: advanced.controller.revealCache()
            }
            SymbolButton {
                objectName: "clearCache"
                text: L10n.tr("Clear Scan Cache", L10n.revision)
                symbol: "trash"
                enabled: advanced.controller.canClearCache
                palette.buttonText: CleanupTheme.red
                onClicked: advanced.controller.requestConfirmation("clear-cache")
            }
        }
        SettingsActionRow {
            objectName: "exportArchive"
            enabled: advanced.controller.canUseArchive
            title: L10n.tr("Export scan archive", L10n.revision)
            detail: L10n.tr("Saves cached metadata, hashes, visual fingerprints, and the current result list for another Mac.", L10n.revision)
            systemImage: "square.and.arrow.up"
            actionTitle: L10n.tr("Export", L10n.revision)
            onTriggered: advanced.controller.exportScanArchive()
        }
        SettingsActionRow {
            objectName: "importArchive"
            enabled: advanced.controller.canUseArchive
            title: L10n.tr("Import or relink scan archive", L10n.revision)
            detail: L10n.tr("Imports a Veradon scan archive and lets you point old scan roots at their current folders.", L10n.revision)
            systemImage: "square.and.arrow.down"
            actionTitle: L10n.tr("Import", L10n.revision)
            onTriggered: advanced.controller.importScanArchive()
        }
    }
    SettingsSection {
        title: L10n.tr("Folder Access", L10n.revision)
        subtitle: L10n.tr("macOS grants folder access with security-scoped bookmarks.", L10n.revision)
        systemImage: "folder"
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                textFormat: Text.PlainText
                text: L10n.tr("Authorized folders", L10n.revision)
                color: CleanupTheme.text
            }
            Label {
                textFormat: Text.PlainText
                objectName: "authorizedCount"
                text: String(advanced.controller.authorizedFolderCount)
                color: CleanupTheme.secondary
            }
        }
        SettingsActionRow {
            objectName: "forgetFolders"
            enabled: advanced.controller.canForgetFolders
            title: L10n.tr("Forget authorized folders", L10n.revision)
            detail: L10n.tr("Clears stored folder permissions and current results. Your files are not changed.", L10n.revision)
            systemImage: "folder.badge.questionmark"
            destructive: true
            actionTitle: L10n.tr("Forget Folders", L10n.revision)
            onTriggered: advanced.controller.requestConfirmation("forget-folders")
        }
    }
}
