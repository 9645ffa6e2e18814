import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A line of help under a control: an info symbol and a wrapping caption.
RowLayout {
    id: help

    property string text

    Layout.fillWidth: true
    spacing: 6

    SymbolIcon {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: "info.circle"
        size: 13
        color: CleanupTheme.secondary
    }
    Label {
        objectName: help.objectName.length > 0 ? help.objectName + "Text" : ""
        Layout.fillWidth: true
        text: help.text
        font.pixelSize: 11
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: CleanupTheme.secondary
    }
}
