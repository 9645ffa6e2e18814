import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// A collapsible explanation: a symbol and a title that open and close the detail below them. It
// keeps its own open state and starts closed.
Item {
    id: callout

    property string systemImage
    property string title
    property string detail
    property bool expanded: false

    implicitHeight: column.implicitHeight + 20
    implicitWidth: column.implicitWidth + 20

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        AbstractButton {
            id: calloutToggle
            objectName: "calloutToggle"
            FocusFrame { shown: calloutToggle.visualFocus }
            Layout.fillWidth: true
            implicitHeight: implicitContentHeight
            Accessible.name: callout.title
            Accessible.role: Accessible.Button
            // A screen reader hears whether the detail is open as the button's checked state.
            checkable: true
            checked: callout.expanded
            onToggled: {
                callout.expanded = checked
                checked = Qt.binding(() => callout.expanded)
            }
            contentItem: Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: callout.expanded ? "chevron.down" : "chevron.right"
                    followsReadingDirection: true
                    color: CleanupTheme.secondary
                    size: 11
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: callout.systemImage
                    color: CleanupTheme.secondary
                    size: 14
                }
                Label {
                    textFormat: Text.PlainText
                    text: callout.title
                    color: CleanupTheme.secondary
                    font.pixelSize: 12
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "calloutDetail"
            Layout.fillWidth: true
            Layout.topMargin: 0
            visible: callout.expanded
            text: callout.detail
            wrapMode: Text.Wrap
            color: CleanupTheme.secondary
            font.pixelSize: 12
        }
    }
}
