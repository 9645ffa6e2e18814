pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The control band: the result mode picker and the filter controls (sort menu, "Selected only", the
// More actions menu, the comparison toggle). A row when it fits the width, else the picker above
// the filters.
Item {
    id: controls

    required property ResultsCleanupController controller
    // The row holds the picker, the spacer and the filters, with a column gap between each two.
    readonly property bool wide: modePicker.implicitWidth + filters.implicitWidth + 2 * layout.columnSpacing
                                 <= width - layout.anchors.leftMargin - layout.anchors.rightMargin

    objectName: "resultControls"
    implicitHeight: layout.implicitHeight + 20

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        columns: controls.wide ? 3 : 1
        columnSpacing: 12
        rowSpacing: 10

        Row {
            id: modePicker
            objectName: "modePicker"
            Accessible.name: L10n.tr("Result view", L10n.revision)
            Repeater {
                model: controls.controller.modeTitles
                delegate: Button {
                    required property string modelData
                    required property int index
                    objectName: "mode" + index
                    width: 250 / 3
                    text: modelData
                    checkable: true
                    checked: controls.controller.mode === index
                    onClicked: controls.controller.mode = index
                }
            }
        }
        Item {
            visible: controls.wide
            Layout.fillWidth: true
        }
        RowLayout {
            id: filters
            spacing: 12

            ToolButton {
                id: sortButton
                objectName: "sortButton"
                FocusFrame { shown: sortButton.visualFocus }
                readonly property var entry: controls.controller.sortEntries[controls.controller.sort] ?? ({})
                text: entry.title ?? ""
                Accessible.name: L10n.tr("Order results by", L10n.revision)
                ToolTip.visible: hovered
                ToolTip.text: entry.help ?? ""
                ToolTip.delay: 600
                contentItem: Row {
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.arrow.down"
                    }
                    Label {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: sortButton.text
                        color: CleanupTheme.text
                    }
                }
                onClicked: sortMenu.open()

                Menu {
                    id: sortMenu
                    objectName: "sortMenu"
                    y: sortButton.height
                    Instantiator {
                        model: controls.controller.sortEntries
                        delegate: MenuItem {
                            required property var modelData
                            required property int index
                            objectName: "sortItem" + index
                            text: modelData.title
                            checkable: true
                            checked: controls.controller.sort === index
                            icon.source: "image://symbol/" + modelData.systemImage + "/" + String(CleanupTheme.text).substring(1, 7)
                            icon.color: "transparent"
                            onTriggered: controls.controller.sort = index
                        }
                        onObjectAdded: (index, object) => sortMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => sortMenu.removeItem(object)
                    }
                }
            }
            CheckBox {
                objectName: "selectedOnly"
                text: L10n.tr("Selected only", L10n.revision)
                checked: controls.controller.showsSelectedOnly
                onToggled: controls.controller.showsSelectedOnly = checked
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: L10n.tr("Shows only duplicate groups, folders, and bundles touched by the current Trash selection. Keepers remain visible for context.", L10n.revision)
            }
            SymbolButton {
                id: moreButton
                objectName: "moreActions"
                text: L10n.tr("More actions", L10n.revision)
                symbol: "ellipsis.circle"
                iconOnly: true
                flat: true
                help: text
                onClicked: moreMenu.open()

                Menu {
                    id: moreMenu
                    objectName: "moreMenu"
                    y: moreButton.height
                    MenuItem {
                        objectName: "exportAnalysis"
                        text: L10n.tr("Export Analysis", L10n.revision)
                        enabled: controls.controller.canExportAnalysis
                        onTriggered: controls.controller.exportAnalysis()
                    }
                    MenuItem {
                        objectName: "showProtectedFolders"
                        text: controls.controller.protectedFoldersItemTitle
                        onTriggered: controls.controller.showsProtectedFolders = true
                    }
                    MenuItem {
                        objectName: "reviewBundle"
                        text: L10n.tr("Review bundle", L10n.revision)
                        onTriggered: controls.controller.showsBundleReview = true
                    }
                }
            }
            SymbolButton {
                objectName: "compareToggle"
                text: L10n.tr("Compare", L10n.revision)
                symbol: "sidebar.right"
                checkable: true
                checked: controls.controller.showsInspector
                help: L10n.tr("Show or hide the comparison panel", L10n.revision)
                onToggled: controls.controller.showsInspector = checked
            }
        }
    }
}
