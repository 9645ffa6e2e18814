import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A settings row with a switch at its natural size; `toggled` reports the switch's new state. The
// switch draws its track and knob in the theme's text colours, so that it stays legible (at least
// 3:1 against the window) while the row is disabled.
RowLayout {
    id: row

    property string title
    property string detail
    property string systemImage
    property bool isOn

    signal toggled(bool value)

    Layout.fillWidth: true
    spacing: 12

    SettingsControlLabel {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        title: row.title
        detail: row.detail
        systemImage: row.systemImage
    }
    Switch {
        id: toggle
        FocusFrame { shown: toggle.visualFocus }
        objectName: row.objectName.length > 0 ? row.objectName + "Switch" : ""
        Layout.alignment: Qt.AlignTop
        checked: row.isOn
        Accessible.name: row.title
        // Once the change is forwarded, the switch shows the stored value again: a change that
        // could not be saved flips back.
        onToggled: {
            row.toggled(checked);
            checked = Qt.binding(() => row.isOn);
        }
        readonly property color ink: !enabled ? CleanupTheme.disabled : checked ? CleanupTheme.cyan : CleanupTheme.secondary
        indicator: Rectangle {
            implicitWidth: 40
            implicitHeight: 22
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            color: toggle.checked ? toggle.ink : "transparent"
            border.width: 2
            border.color: toggle.ink
            Rectangle {
                width: 14
                height: 14
                radius: 7
                y: 4
                x: toggle.checked ? parent.width - width - 4 : 4
                color: toggle.checked ? CleanupTheme.base : toggle.ink
            }
        }
    }
}
