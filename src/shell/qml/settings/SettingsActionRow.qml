import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A settings row with a button; a destructive row tints its button red. The button's title is
// given by the caller (the controller's default when none applies); a screen reader hears the
// button's title followed by the row's.
RowLayout {
    id: row

    property string title
    property string detail
    property string systemImage
    property bool destructive: false
    property string actionTitle

    signal triggered()

    Layout.fillWidth: true
    spacing: 12

    SettingsControlLabel {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        title: row.title
        detail: row.detail
        systemImage: row.systemImage
    }
    Button {
        id: button
        objectName: row.objectName.length > 0 ? row.objectName + "Button" : ""
        Layout.alignment: Qt.AlignVCenter
        text: row.actionTitle
        palette.buttonText: row.destructive ? CleanupTheme.red : CleanupTheme.text
        // Several rows share a button title ("Reset"): a screen reader hears what this one acts on
        // after what the button says ("Turn On" or "Turn Off").
        Accessible.name: button.text + ", " + row.title
        Accessible.description: row.detail
        onClicked: row.triggered()
    }
}
