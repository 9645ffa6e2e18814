import QtQuick
import QtQuick.Controls.Basic as Basic
import VeradonStyle

// The Basic combo box whose open list draws its entries with this style's item delegate, so the
// highlighted entry (the one Return chooses) stands out from the others. Its text field and its
// open list carry the combo box's own name for a screen reader.
Basic.ComboBox {
    id: control

    AccessibleName {
        target: control.contentItem
        name: control.Accessible.name
    }
    AccessibleName {
        target: control.popup && control.popup.contentItem ? control.popup.contentItem.parent : null
        name: control.Accessible.name
    }

    delegate: ItemDelegate {
        required property var model
        required property int index

        width: ListView.view.width
        text: control.textRole ? (Array.isArray(control.model) ? model.modelData[control.textRole] : model[control.textRole])
                               : model.modelData
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }
}
