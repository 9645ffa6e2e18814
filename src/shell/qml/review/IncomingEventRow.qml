import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One incoming duplicate of the review's second column; its context menu (a right click, the Menu
// key or Shift+F10) reveals the new file or asks to move it to the Trash when the event recommends
// that. `modelData` is an event row map.
ListRow {
    id: row

    required property var modelData
    property bool selected
    signal chosen()
    signal revealRequested()
    signal trashRequested()

    objectName: "eventRow_" + modelData.name
    highlighted: selected
    text: modelData.name
    Accessible.description: modelData.detail
    onClicked: chosen()

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }
    Keys.onMenuPressed: menu.popup(row, 0, row.height)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier) {
            menu.popup(row, 0, row.height)
            event.accepted = true
        }
    }
    Menu {
        id: menu
        objectName: "eventMenu"
        // Closed without a choice (Escape), the menu gives the focus back to its row.
        onClosed: if (!row.activeFocus) row.forceActiveFocus(Qt.PopupFocusReason)
        MenuItem {
            text: L10n.tr("Show in Finder", L10n.revision)
            icon.source: "image://symbol/magnifyingglass/000000"
            onTriggered: row.revealRequested()
        }
        MenuItem {
            visible: row.modelData.recommendsTrashingNewFile
            height: visible ? implicitHeight : 0
            text: L10n.tr("Move New File to Trash", L10n.revision)
            icon.source: "image://symbol/trash/000000"
            onTriggered: row.trashRequested()
        }
    }

    contentItem: RowLayout {
        spacing: 10
        SymbolIcon {
            Layout.preferredWidth: 18
            name: row.modelData.unread ? "sparkle.magnifyingglass" : "checkmark.circle"
            color: row.modelData.unread ? CleanupTheme.orange : CleanupTheme.secondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.name; elide: Text.ElideRight; color: CleanupTheme.text }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.modelData.detail
                font.pixelSize: 11
                elide: Text.ElideRight
                color: CleanupTheme.secondary
            }
        }
    }
}
