pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import veradon

// A main window: the window's own scan session model shown by ContentView, under the menu bar. The
// menus ask `commands` what is enabled and run their items through it.
ApplicationWindow {
    id: window

    required property ScanViewModel viewModel
    required property MainWindowCommands commands
    required property bool restoresLastAnalysis

    objectName: "mainWindow"
    width: 1200
    height: 840
    // The least size the content asks for (the sidebar widens it), cut to the room on the screen.
    minimumWidth: fit.minimumWidth
    minimumHeight: fit.minimumHeight
    visible: false
    title: L10n.tr("Veradon", L10n.revision)
    color: CleanupTheme.base
    LayoutMirroring.enabled: SceneEnvironment.isRightToLeft(L10n.revision)
    LayoutMirroring.childrenInherit: true

    ScreenFit {
        id: fit
        window: window
        wantedWidth: content.minimumWidth
        wantedHeight: 820
    }

    // While a sheet, alert or panel is open over the window, no menu item or shortcut of the window
    // acts (Ctrl+R under the move confirmation would start a scan behind it): every item's rule
    // goes through here.
    OpenModals {
        id: modals
        window: window
    }
    function enabled(item: string): bool {
        return !modals.any && window.commands.isEnabled(item, window.commands.revision)
    }

    // "Load Scan..." stands in two menus with one shortcut: one action serves both items.
    Action {
        id: loadScanAction
        objectName: "loadScanAction"
        text: L10n.tr("Load Scan...", L10n.revision)
        shortcut: "Ctrl+O"
        enabled: window.enabled("loadScan")
        onTriggered: window.commands.trigger("loadScan")
    }
    Action {
        id: newAnalysisAction
        text: L10n.tr("New Analysis", L10n.revision)
        shortcut: "Shift+Ctrl+N"
        enabled: window.enabled("newAnalysis")
        onTriggered: window.commands.trigger("newAnalysis")
    }

    // The same keys on layouts where Shift and "/" give "?" (the key event then carries Key_Question).
    Shortcut {
        objectName: "helpQuestionShortcut"
        sequence: "Shift+Ctrl+?"
        enabled: window.enabled("help")
        onActivated: window.commands.trigger("help")
    }

    // F10 opens the first menu, as Alt with a title's underlined letter opens that one; the arrows
    // then walk the menus and their items.
    Shortcut {
        objectName: "menuBarShortcut"
        sequence: "F10"
        enabled: !modals.any
        onActivated: (bar.itemAt(0) as MenuBarItem).triggered()
    }

    menuBar: MenuBar {
        id: bar
        objectName: "menuBar"
        // A title's Alt letter opens no menu over a modal either.
        enabled: !modals.any
        // A screen reader hears a menu's title without the "&" that marks its Alt letter.
        delegate: MenuBarItem {
            id: barItem
            Accessible.name: barItem.text.replace(/&(.)/g, "$1")
        }
        ShortcutMenu {
            objectName: "fileMenu"
            title: "&" + L10n.tr("File", L10n.revision)
            Action {
                objectName: "newWindowAction"
                text: L10n.tr("New Window", L10n.revision)
                shortcut: "Ctrl+N"
                enabled: window.enabled("newWindow")
                onTriggered: window.commands.trigger("newWindow")
            }
            MenuShortcutItem { action: newAnalysisAction }
            MenuShortcutItem { objectName: "fileLoadScan"; action: loadScanAction }
            MenuSeparator {}
            Action {
                text: L10n.tr("Settings…", L10n.revision)
                shortcut: "Ctrl+,"
                enabled: window.enabled("settings")
                onTriggered: window.commands.trigger("settings")
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: L10n.tr("Quit", L10n.revision)
                shortcut: "Ctrl+Q"
                enabled: window.enabled("quit")
                onTriggered: window.commands.trigger("quit")
            }
        }
        ShortcutMenu {
            objectName: "scanMenu"
            title: "&" + L10n.tr("Scan", L10n.revision)
            Action {
                text: L10n.tr("New Analysis", L10n.revision)
                enabled: window.enabled("newAnalysis")
                onTriggered: window.commands.trigger("newAnalysis")
            }
            Action {
                text: L10n.tr("Choose Folder...", L10n.revision)
                shortcut: "Shift+Ctrl+O"
                enabled: window.enabled("chooseFolder")
                onTriggered: window.commands.trigger("chooseFolder")
            }
            MenuShortcutItem { objectName: "scanLoadScan"; action: loadScanAction }
            MenuSeparator {}
            Action {
                text: window.commands.scanCommandTitle
                shortcut: "Ctrl+R"
                enabled: window.enabled("toggleScan")
                onTriggered: window.commands.trigger("toggleScan")
            }
            Action {
                text: L10n.tr("Stop Scan", L10n.revision)
                shortcut: "Ctrl+."
                enabled: window.enabled("stopScan")
                onTriggered: window.commands.trigger("stopScan")
            }
        }
        ShortcutMenu {
            objectName: "cleanupMenu"
            title: "&" + L10n.tr("Cleanup", L10n.revision)
            Action {
                text: L10n.tr("Move to Folder…", L10n.revision)
                enabled: window.enabled("moveToFolder")
                onTriggered: window.commands.trigger("moveToFolder")
            }
            Action {
                text: L10n.tr("Select Safe Duplicates", L10n.revision)
                shortcut: "Shift+Ctrl+S"
                enabled: window.enabled("selectSafeDuplicates")
                onTriggered: window.commands.trigger("selectSafeDuplicates")
            }
            Action {
                text: L10n.tr("Clear Cleanup Selection", L10n.revision)
                enabled: window.enabled("clearCleanupSelection")
                onTriggered: window.commands.trigger("clearCleanupSelection")
            }
        }
        ShortcutMenu {
            objectName: "monitorMenu"
            title: "&" + L10n.tr("Monitor", L10n.revision)
            Action {
                text: L10n.tr("Leave These Copies Unchanged", L10n.revision)
                enabled: window.enabled("leaveUnchanged")
                onTriggered: window.commands.trigger("leaveUnchanged")
            }
            Action {
                text: L10n.tr("Added Files Review", L10n.revision)
                shortcut: "Shift+Ctrl+D"
                enabled: window.enabled("addedFilesReview")
                onTriggered: window.commands.trigger("addedFilesReview")
            }
            Action {
                text: L10n.tr("Pause Incoming Monitor", L10n.revision)
                enabled: window.enabled("pauseMonitor")
                onTriggered: window.commands.trigger("pauseMonitor")
            }
            Action {
                text: L10n.tr("Resume Incoming Monitor", L10n.revision)
                enabled: window.enabled("resumeMonitor")
                onTriggered: window.commands.trigger("resumeMonitor")
            }
        }
        ShortcutMenu {
            objectName: "helpMenu"
            title: "&" + L10n.tr("Help", L10n.revision)
            Action {
                objectName: "helpAction"
                text: L10n.tr("Veradon Help", L10n.revision)
                shortcut: "Shift+Ctrl+/"
                enabled: window.enabled("help")
                onTriggered: window.commands.trigger("help")
            }
            Action {
                text: window.commands.updateCommandTitle + (L10n.revision < 0 ? "" : "")
                enabled: window.enabled("checkForUpdates")
                onTriggered: window.commands.trigger("checkForUpdates")
            }
            MenuSeparator {}
            Action {
                text: L10n.tr("About Veradon", L10n.revision)
                enabled: window.enabled("about")
                onTriggered: window.commands.trigger("about")
            }
        }
    }

    ContentView {
        id: content
        objectName: "content"
        anchors.fill: parent
        viewModel: window.viewModel
        restoresLastAnalysis: window.restoresLastAnalysis
        onAddedFilesRequested: window.commands.trigger("addedFilesReview")
        onSettingsRequested: window.commands.trigger("settings")
    }
}
