pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import veradon

// The program's own folder panel, for a desktop that offers none through Qt's platform theme: the
// folder shown with its subfolders, and a location field that shows the folder's path and takes a
// typed or pasted one. The accept button answers, in this order, the folder a path typed in the
// field names (typing drops the selection), the subfolder selected in the listing, or else the
// folder shown; the line beside the buttons says which. A click selects a subfolder, a double click
// or Return opens it, Backspace goes to the enclosing folder, Ctrl+L to the location field, Escape
// cancels. The shell's file dialog service sets the texts and the first folder, and reads
// `selectedFolder` once it is accepted.
Sheet {
    id: panel
    objectName: "folderPanel"

    property string acceptLabel
    property url currentFolder // the folder shown
    property url selectedFolder // the answer, once accepted
    property string selectedSubfolder // the path of the one selected in the listing, or empty
    property bool answered: false

    // The path of the folder the accept button answers now: empty when a typed path names none.
    readonly property string answer: location.edited ? FolderLocation.folderAt(location.text, currentFolder)
                                                     : (selectedSubfolder !== "" ? selectedSubfolder
                                                                                 : FolderLocation.pathOf(currentFolder))
    readonly property url enclosing: FolderLocation.enclosingFolder(currentFolder)

    signal accepted()
    signal rejected()

    function go(folder: url): void {
        currentFolder = folder
        listing.forceActiveFocus()
    }
    function select(path: string): void {
        selectedSubfolder = path
        location.text = FolderLocation.pathOf(currentFolder)
        listing.forceActiveFocus()
    }
    // Answers the folder the accept button names; nothing while a typed path names none.
    function accept(): void {
        if (answer === "" || answered)
            return
        selectedFolder = FolderLocation.urlOf(answer)
        answered = true
        accepted()
        close()
    }
    function reject(): void {
        if (answered)
            return
        answered = true
        rejected()
        close()
    }
    // Opens the subfolder selected, or answers when none is.
    function openSelectedOrAccept(): void {
        if (selectedSubfolder !== "")
            go(FolderLocation.urlOf(selectedSubfolder))
        else
            accept()
    }
    // Moves the selection by `step` rows, starting from the first row when none is selected.
    function moveSelection(step: int): void {
        if (folders.count === 0)
            return
        const from = folders.indexOf(FolderLocation.urlOf(selectedSubfolder))
        const row = from < 0 ? 0 : Math.max(0, Math.min(folders.count - 1, from + step))
        select(folders.get(row, "filePath"))
        listing.positionViewAtIndex(row, ListView.Contain)
    }

    onCurrentFolderChanged: {
        selectedSubfolder = ""
        location.text = FolderLocation.pathOf(currentFolder)
    }
    onOpened: listing.forceActiveFocus()
    onClosed: reject()

    idealWidth: 640
    idealHeight: 460
    padding: 16

    Shortcut {
        sequence: "Ctrl+L"
        enabled: panel.opened
        onActivated: {
            location.forceActiveFocus()
            location.selectAll()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: text.length > 0
            text: panel.title
            font.bold: true
            wrapMode: Text.Wrap
            color: CleanupTheme.text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            SymbolButton {
                objectName: "enclosingFolderButton"
                symbol: "chevron.up"
                iconOnly: true
                text: L10n.tr("Enclosing Folder", L10n.revision)
                help: text
                implicitWidth: implicitHeight
                enabled: FolderLocation.pathOf(panel.enclosing) !== FolderLocation.pathOf(panel.currentFolder)
                onClicked: panel.go(panel.enclosing)
            }
            TextField {
                id: location
                objectName: "folderLocationField"
                Layout.fillWidth: true
                readonly property bool edited: text !== FolderLocation.pathOf(panel.currentFolder)
                text: FolderLocation.pathOf(panel.currentFolder)
                selectByMouse: true
                // A path typed replaces the selection as the answer.
                onTextEdited: panel.selectedSubfolder = ""
                placeholderText: L10n.tr("Type the path of a folder", L10n.revision)
                Accessible.name: L10n.tr("Location", L10n.revision)
                // Return opens the folder typed; the accept button answers it directly.
                onAccepted: {
                    const folder = FolderLocation.folderAt(text, panel.currentFolder)
                    if (folder !== "")
                        panel.go(FolderLocation.urlOf(folder))
                }
                Keys.onEscapePressed: panel.reject()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: CleanupTheme.panel
            // The listing takes the keys as a whole (its rows do not); its frame shows its focus.
            border.color: listing.activeFocus ? CleanupTheme.cyan : CleanupTheme.stroke
            border.width: listing.activeFocus ? 2 : 1
            radius: 6

            ListView {
                id: listing
                objectName: "folderListing"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                focus: true
                activeFocusOnTab: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: L10n.tr("Folders", L10n.revision)

                model: FolderListModel {
                    id: folders
                    folder: panel.currentFolder
                    showFiles: false
                    showHidden: false
                    showDotAndDotDot: false
                    sortCaseSensitive: false
                }
                delegate: ItemDelegate {
                    id: row
                    objectName: "folderPanelRow"
                    required property string fileName
                    required property url fileUrl
                    required property string filePath
                    width: ListView.view.width
                    text: fileName
                    highlighted: filePath === panel.selectedSubfolder
                    focusPolicy: Qt.NoFocus
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolIcon {
                            name: "folder.fill"
                            color: row.highlighted ? CleanupTheme.palette.highlightedText : CleanupTheme.cyan
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: row.fileName
                            elide: Text.ElideMiddle
                            color: row.highlighted ? CleanupTheme.palette.highlightedText : CleanupTheme.text
                        }
                    }
                    background: Rectangle {
                        color: row.highlighted ? CleanupTheme.cyan : (row.hovered ? CleanupTheme.raised : "transparent")
                    }
                    onClicked: panel.select(filePath)
                    onDoubleClicked: panel.go(fileUrl)
                }

                // A key's own handler takes it before onPressed is asked, so Alt+Up is told apart here.
                Keys.onUpPressed: event => {
                    if (event.modifiers & Qt.AltModifier)
                        panel.go(panel.enclosing)
                    else
                        panel.moveSelection(-1)
                }
                Keys.onDownPressed: panel.moveSelection(1)
                Keys.onReturnPressed: panel.openSelectedOrAccept()
                Keys.onEnterPressed: panel.openSelectedOrAccept()
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace) {
                        panel.go(panel.enclosing)
                        event.accepted = true
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: folders.status === FolderListModel.Ready && folders.count === 0
                text: L10n.tr("No folders", L10n.revision)
                color: CleanupTheme.secondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                textFormat: Text.PlainText
                objectName: "folderPanelAnswer"
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                text: panel.answer !== "" ? L10n.format("Selected: %@", [panel.answer], L10n.revision)
                                          : L10n.tr("There is no folder at this location.", L10n.revision)
                color: panel.answer !== "" ? CleanupTheme.secondary : CleanupTheme.red
            }
            Button {
                objectName: "folderPanelCancel"
                text: L10n.tr("Cancel", L10n.revision)
                Accessible.name: text
                onClicked: panel.reject()
            }
            Button {
                objectName: "folderPanelAccept"
                text: panel.acceptLabel
                highlighted: true
                enabled: panel.answer !== ""
                Accessible.name: text
                onClicked: panel.accept()
            }
        }
    }
}
