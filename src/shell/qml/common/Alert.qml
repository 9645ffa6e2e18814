pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon
import VeradonStyle

// A modal alert with a title, a message, an optional detail (a path, shown selectable) and the
// buttons a presenter lists ({action, title, role} with the role "plain", "destructive", "cancel",
// or "copy": the detail goes to the clipboard first); `triggered` reports the chosen button's
// action. Return and Enter press the button whose action is `defaultAction`, when the alert has one.
Popup {
    id: alert

    property string title
    property string message
    property string detail
    property var buttons: []
    property int defaultAction: -1

    signal triggered(int action)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 20
    width: Math.min(460, parent ? parent.width - 40 : 460)
    closePolicy: Popup.CloseOnEscape
    // The focus stays in the popup on top while it is open and goes back where it came from when
    // it closes (to the control the first of a chain of popups opened from); from the keyboard the
    // control's ring shows. A screen reader hears the popup itself named by its title too.
    PopupFocus { popup: alert }
    AccessibleName {
        target: alert.contentItem ? alert.contentItem.parent : null
        name: alert.title
    }

    enter: null
    exit: null

    // Reaches the clipboard for a "copy" button (a text field is Qt Quick's way to it).
    TextEdit {
        id: clipboardText
        visible: false
        text: alert.detail
        textFormat: TextEdit.PlainText
    }
    function copyDetail() {
        clipboardText.selectAll();
        clipboardText.copy();
        clipboardText.deselect();
    }

    background: Rectangle {
        color: CleanupTheme.base
        radius: 10
        border.color: CleanupTheme.stroke
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    contentItem: ColumnLayout {
        spacing: 12
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: alert.title
        Keys.onReturnPressed: if (alert.defaultAction >= 0) alert.triggered(alert.defaultAction)
        Keys.onEnterPressed: if (alert.defaultAction >= 0) alert.triggered(alert.defaultAction)

        Label {
            textFormat: Text.PlainText
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.title
            font.bold: true
            font.pixelSize: 15
            wrapMode: Text.Wrap
            color: CleanupTheme.text
        }
        Label {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: alert.message
            wrapMode: Text.Wrap
            color: CleanupTheme.text
            textFormat: Text.PlainText
        }
        TextEdit {
            objectName: "alertDetail"
            Layout.fillWidth: true
            visible: alert.detail.length > 0
            text: alert.detail
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            wrapMode: TextEdit.WrapAnywhere
            color: CleanupTheme.text
            font.family: "monospace"
            Accessible.name: alert.detail
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 8

            Repeater {
                model: alert.buttons
                delegate: Button {
                    required property var modelData
                    objectName: "alertButton" + modelData.action
                    text: modelData.title
                    highlighted: modelData.role === "destructive"
                    palette.dark: CleanupTheme.red
                    palette.brightText: "white"
                    Accessible.name: modelData.title
                    onClicked: {
                        if (modelData.role === "copy") alert.copyDetail();
                        alert.triggered(modelData.action);
                    }
                }
            }
        }
    }
}
