import QtQuick
import QtQuick.Controls
import veradon

// A status capsule: a symbol and a short looked-up text in one colour on a faint fill of it. A long
// text shrinks a little, then is cut short; it never wraps.
Rectangle {
    id: pill

    property string title
    property string systemImage
    property color tint: CleanupTheme.secondary
    property real maximumWidth: 260

    implicitWidth: Math.min(maximumWidth, row.implicitWidth + 16)
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.systemImage
            color: pill.tint
            size: 11
        }
        Label {
            textFormat: Text.PlainText
            id: label
            objectName: "pillText"
            width: Math.min(implicitWidth, pill.maximumWidth - 32)
            text: L10n.tr(pill.title, L10n.revision)
            color: pill.tint
            font.pixelSize: 10
            font.weight: Font.Black
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
