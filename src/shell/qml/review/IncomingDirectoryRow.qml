import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One folder of the review's first column with its counts; `modelData` is a directory row map.
ListRow {
    id: row

    required property var modelData
    property bool selected
    signal chosen()

    objectName: "directoryRow_" + modelData.name
    highlighted: selected
    text: modelData.name
    Accessible.description: modelData.detail
    onClicked: chosen()

    contentItem: RowLayout {
        spacing: 10
        SymbolIcon {
            Layout.preferredWidth: 18
            name: "folder.fill"
            color: CleanupTheme.cyan
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.name; elide: Text.ElideRight; color: CleanupTheme.text }
            Label {
                textFormat: Text.PlainText
                objectName: "directoryRowDetail"
                Layout.fillWidth: true
                text: row.modelData.detail
                font.pixelSize: 11
                elide: Text.ElideRight
                color: CleanupTheme.secondary
            }
        }
    }
}
