import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A settings row with a switch at its natural size; `toggled` reports the switch's new state.
RowLayout {
    id: row

    property string title
    property string detail
    property string systemImage
    property bool isOn

    signal toggled(bool value)

    Layout.fillWidth: true
    spacing: 12
    opacity: enabled ? 1 : 0.45

    SettingsControlLabel {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        title: row.title
        detail: row.detail
        systemImage: row.systemImage
    }
    Switch {
        objectName: row.objectName.length > 0 ? row.objectName + "Switch" : ""
        Layout.alignment: Qt.AlignTop
        checked: row.isOn
        Accessible.name: row.title
        onToggled: row.toggled(checked)
    }
}
