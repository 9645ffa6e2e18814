pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Folders mode of the results screen: the explanation, the select-all bar, and one row per
// folder that holds selected duplicates. Scan roots never offer whole-folder cleanup. The whole
// list is disabled while the results are being prepared.
Item {
    id: view

    required property ResultsCleanupController controller
    readonly property FolderResultsPresenter presenter: FolderResultsPresenter {
        controller: view.controller
    }
    readonly property var bar: presenter.selectAllBar

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }

    ColumnLayout {
        anchors.fill: parent
        enabled: !view.presenter.isBusy
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 18
            spacing: 10

            ModeHelpCallout {
                Layout.fillWidth: true
                systemImage: "folder.fill"
                title: L10n.tr("Folders only shows cleanup shortcuts", L10n.revision)
                detail: L10n.tr("Regular folders are checked against their real contents immediately before cleanup. A folder moves only when no unselected files remain inside it; scan roots never move as complete folders.", L10n.revision)
            }
            Rectangle {
                objectName: "selectAllBar"
                Layout.fillWidth: true
                visible: view.bar.isShown
                implicitHeight: barRow.implicitHeight + 28
                radius: 8
                color: Qt.rgba(CleanupTheme.raised.r, CleanupTheme.raised.g, CleanupTheme.raised.b, CleanupTheme.raised.a * 0.76)
                border.color: CleanupTheme.stroke

                RowLayout {
                    id: barRow
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Label {
                            textFormat: Text.PlainText
                            objectName: "selectAllTitle"
                            text: view.bar.title
                            color: CleanupTheme.text
                            font.pixelSize: 14
                            font.weight: Font.Black
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: view.bar.detail
                            color: CleanupTheme.secondary
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                    }
                    Item {
                        implicitWidth: selectAll.implicitWidth
                        implicitHeight: selectAll.implicitHeight
                        ToolTip.visible: selectAllHover.hovered
                        ToolTip.text: view.bar.buttonHelp
                        ToolTip.delay: 500
                        HoverHandler { id: selectAllHover }
                        Button {
                            id: selectAll
                            objectName: "selectAllFolders"
                            enabled: view.bar.buttonEnabled
                            highlighted: true
                            palette.dark: CleanupTheme.orange
                            palette.brightText: "white"
                            text: view.bar.buttonTitle
                            icon.source: "image://symbol/checkmark.square/ffffff"
                            onClicked: view.presenter.selectAllTrashable()
                        }
                    }
                }
            }
            EmptyResultMessage {
                objectName: "folderResultsEmpty"
                Layout.fillWidth: true
                visible: list.count === 0
                systemImage: "folder"
                title: "No folder shortcut yet"
                detail: "Select duplicate files first. If all known videos in a folder become selected, the folder will appear here as a one-click cleanup option."
            }
        }

    ListView {
        id: list
        objectName: "folderResults"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 10
        topMargin: 10
        bottomMargin: 18
        // No pooled delegates: Qt 6.4's layouts inside reused delegates can crash on a resize.
        reuseItems: false
        model: view.controller.folders
        ScrollBar.vertical: ScrollBar {}


        delegate: Rectangle {
            id: candidate
            required property string folderPath
            readonly property var content: view.presenter.row(folderPath, view.presenter.revision)

            objectName: "folderRow_" + folderPath
            x: 18
            width: list.width - 36
            height: candidateRow.implicitHeight + 28
            radius: 8
            color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.92)
            border.width: 1
            border.color: candidate.content.isSelected
                          ? Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.75)
                          : CleanupTheme.stroke

            RowLayout {
                id: candidateRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12

                SymbolIcon {
                    objectName: "folderLock_" + candidate.folderPath
                    visible: candidate.content.isScanRoot ?? false
                    name: "lock.fill"
                    color: CleanupTheme.muted
                    size: 20
                    Accessible.ignored: false
                    Accessible.role: Accessible.Graphic
                    Accessible.name: candidate.content.lockAccessibilityLabel ?? ""
                }
                Item {
                    visible: !(candidate.content.isScanRoot ?? false)
                    implicitWidth: 24
                    implicitHeight: 24
                    ToolTip.visible: toggleHover.hovered
                    ToolTip.text: candidate.content.controlHelp ?? ""
                    ToolTip.delay: 500
                    HoverHandler { id: toggleHover }
                    AbstractButton {
                        id: folderToggle
                        objectName: "folderToggle_" + candidate.folderPath
                        FocusFrame { shown: folderToggle.visualFocus }
                        anchors.fill: parent
                        enabled: candidate.content.controlEnabled ?? false
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: candidate.content.accessibilityLabel ?? ""
                        Accessible.description: (candidate.content.accessibilityValue ?? "") + ". " + (candidate.content.accessibilityHint ?? "")
                        onClicked: view.presenter.toggle(candidate.folderPath)
                        contentItem: SymbolIcon {
                            objectName: "folderGlyph_" + candidate.folderPath
                            name: candidate.content.glyph ?? "square"
                            color: CleanupTheme.named(candidate.content.glyphTint ?? "muted")
                            size: 22
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    RowLayout {
                        spacing: 8
                        SymbolIcon {
                            objectName: "folderImage_" + candidate.folderPath
                            name: candidate.content.folderImage ?? "folder"
                            color: CleanupTheme.named(candidate.content.folderImageTint ?? "secondary")
                            size: 16
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: candidate.content.displayName ?? ""
                            color: CleanupTheme.text
                            font.pixelSize: 14
                            font.bold: true
                        }
                        AssetStatusPill {
                            objectName: "folderPill_" + candidate.folderPath
                            title: candidate.content.pillTitle ?? ""
                            systemImage: candidate.content.pillImage ?? ""
                            tint: CleanupTheme.named(candidate.content.pillTint ?? "")
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: candidate.folderPath
                        color: CleanupTheme.muted
                        font.pixelSize: 11
                        elide: Text.ElideMiddle
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: candidate.content.countsLine ?? ""
                        color: CleanupTheme.secondary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "scanRootNote_" + candidate.folderPath
                        Layout.fillWidth: true
                        visible: (candidate.content.scanRootNote ?? "") !== ""
                        text: candidate.content.scanRootNote ?? ""
                        color: CleanupTheme.orange
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }
                Button {
                    objectName: "revealFolder_" + candidate.folderPath
                    Accessible.name: candidate.content.revealHelp ?? ""
                    ToolTip.visible: hovered
                    ToolTip.text: candidate.content.revealHelp ?? ""
                    ToolTip.delay: 500
                    icon.source: "image://symbol/magnifyingglass/" + String(CleanupTheme.text).substring(1, 7)
                    onClicked: view.presenter.reveal(candidate.folderPath)
                }
            }
        }
    }
    }
}
