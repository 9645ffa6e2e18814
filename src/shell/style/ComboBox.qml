import QtQuick
import QtQuick.Controls.Basic as Basic
import VeradonStyle

// The Basic combo box whose open list draws its entries with this style's item delegate, so the
// highlighted entry (the one Return chooses) stands out from the others.
Basic.ComboBox {
    id: control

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
