pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A titled, editable list of folders: an add button, and per folder its name and path, up and down
// buttons when the list is `ordered`, and a remove button. `folders` are the controller's rows.
ColumnLayout {
    id: list

    property string title
    property string emptyTitle
    property var folders: []
    property string systemImage
    property string addTitle
    property bool ordered: false

    signal addRequested()
    signal removeRequested(string path)
    signal moveUpRequested(int index)
    signal moveDownRequested(int index)

    Layout.fillWidth: true
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        SymbolIcon {
            name: list.systemImage
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: list.title
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            color: CleanupTheme.text
        }
        SymbolButton {
            objectName: list.objectName + "Add"
            text: list.addTitle
            symbol: "plus"
            onClicked: list.addRequested()
        }
    }
    Label {
        textFormat: Text.PlainText
        objectName: list.objectName + "Empty"
        visible: list.folders.length === 0
        Layout.fillWidth: true
        padding: 10
        text: list.emptyTitle
        font.pixelSize: 11
        color: CleanupTheme.secondary
        background: Rectangle {
            radius: 8
            color: Qt.rgba(CleanupTheme.text.r, CleanupTheme.text.g, CleanupTheme.text.b, 0.04)
        }
    }
    Rectangle {
        visible: list.folders.length > 0
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 8
        color: Qt.rgba(CleanupTheme.text.r, CleanupTheme.text.g, CleanupTheme.text.b, 0.04)

        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                model: list.folders
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 8
                        spacing: 8
                        Item {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 18
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: list.systemImage
                                color: CleanupTheme.secondary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label {
                                textFormat: Text.PlainText
                                objectName: list.objectName + "Name" + entry.index
                                Layout.fillWidth: true
                                text: entry.modelData.name
                                font.pixelSize: 13
                                font.bold: true
                                elide: Text.ElideRight
                                color: CleanupTheme.text
                            }
                            Label {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: entry.modelData.path
                                font.pixelSize: 11
                                elide: Text.ElideMiddle
                                color: CleanupTheme.secondary
                            }
                        }
                        SymbolButton {
                            objectName: list.objectName + "Up" + entry.index
                            visible: list.ordered
                            enabled: entry.modelData.canMoveUp
                            flat: true
                            iconOnly: true
                            implicitWidth: 32
                            symbol: "chevron.up"
                            text: entry.modelData.upHelp
                            help: entry.modelData.upHelp
                            onClicked: list.moveUpRequested(entry.index)
                        }
                        SymbolButton {
                            objectName: list.objectName + "Down" + entry.index
                            visible: list.ordered
                            enabled: entry.modelData.canMoveDown
                            flat: true
                            iconOnly: true
                            implicitWidth: 32
                            symbol: "chevron.down"
                            text: entry.modelData.downHelp
                            help: entry.modelData.downHelp
                            onClicked: list.moveDownRequested(entry.index)
                        }
                        SymbolButton {
                            objectName: list.objectName + "Remove" + entry.index
                            flat: true
                            iconOnly: true
                            implicitWidth: 32
                            symbol: "minus.circle"
                            text: entry.modelData.removeHelp
                            help: entry.modelData.removeHelp
                            onClicked: list.removeRequested(entry.modelData.path)
                        }
                    }
                    Rectangle {
                        visible: entry.index < list.folders.length - 1
                        Layout.fillWidth: true
                        Layout.leftMargin: 38
                        implicitHeight: 1
                        color: CleanupTheme.stroke
                    }
                }
            }
        }
    }
}
