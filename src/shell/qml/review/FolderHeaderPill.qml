import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One folder of a comparison: its role, its full path and a button that shows it in the file manager.
Rectangle {
    id: pill

    property string title
    property string path
    property color tint
    signal revealRequested()

    implicitHeight: pillRow.implicitHeight + 20
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.3)

    RowLayout {
        id: pillRow
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        Rectangle {
            implicitWidth: 34
            implicitHeight: 34
            radius: 7
            color: Qt.rgba(pill.tint.r, pill.tint.g, pill.tint.b, 0.15)
            SymbolIcon { anchors.centerIn: parent; name: "folder.fill"; size: 18; color: pill.tint }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { textFormat: Text.PlainText; text: pill.title; font.weight: Font.DemiBold; color: pill.tint }
            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: pill.path; font.pixelSize: 11; elide: Text.ElideMiddle; color: CleanupTheme.text }
        }
        SymbolButton {
            id: reveal
            objectName: pill.objectName.length > 0 ? pill.objectName + "Reveal" : ""
            text: L10n.tr("Show in Finder", L10n.revision)
            // Each folder of the comparison has one: a screen reader hears which folder it shows.
            Accessible.name: reveal.text + ", " + pill.title
            symbol: "magnifyingglass"
            onClicked: pill.revealRequested()
        }
    }
}
