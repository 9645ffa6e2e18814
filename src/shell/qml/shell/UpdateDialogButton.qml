import QtQuick
import QtQuick.Controls
import veradon

// One button of the update dialog: the controller's button at `index`, hidden when there is none.
Button {
    id: button

    required property UpdateDialogController controller
    required property int index
    readonly property var entry: index < controller.buttons.length ? controller.buttons[index] : null

    visible: entry !== null
    objectName: entry !== null ? "update_" + entry.action : ""
    text: entry !== null ? entry.title : ""
    enabled: entry !== null && entry.enabled
    highlighted: entry !== null && entry.isDefault
    Accessible.name: text
    onClicked: if (entry !== null) controller.trigger(entry.action)
}
