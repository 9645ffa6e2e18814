pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A picker shown as segments with its title when they fit the available width, otherwise as a
// 280-wide menu whose title is only its accessible name. `options` are {value, title};
// `activated` reports the chosen option's value.
Item {
    id: picker

    property string title
    property var options: []
    property int currentIndex: -1
    readonly property bool segmented: segments.implicitWidth <= width

    signal activated(string value)

    Layout.fillWidth: true
    implicitHeight: segmented ? segments.implicitHeight : menu.implicitHeight

    RowLayout {
        id: segments
        objectName: "pickerSegments"
        visible: picker.segmented
        spacing: 10

        Label {
            textFormat: Text.PlainText
            text: picker.title
            color: CleanupTheme.text
        }
        Row {
            spacing: 0
            Repeater {
                model: picker.options
                delegate: Button {
                    required property var modelData
                    required property int index
                    objectName: "pickerSegment" + index
                    text: modelData.title
                    // Not checkable: a click on the chosen segment must not uncheck it; the choice
                    // comes back through currentIndex.
                    checked: index === picker.currentIndex
                    highlighted: checked
                    palette.dark: CleanupTheme.cyan
                    palette.brightText: "white"
                    Accessible.name: modelData.title
                    onClicked: picker.activated(modelData.value)
                }
            }
        }
    }
    ComboBox {
        id: menu
        objectName: "pickerMenu"
        visible: !picker.segmented
        width: 280
        model: picker.options
        textRole: "title"
        valueRole: "value"
        currentIndex: picker.currentIndex
        Accessible.name: picker.title
        // Once the choice is forwarded, the menu shows the stored choice again: one that could not
        // be saved goes back.
        onActivated: index => {
            picker.activated(picker.options[index].value);
            currentIndex = Qt.binding(() => picker.currentIndex);
        }
    }
}
