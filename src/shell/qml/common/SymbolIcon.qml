import QtQuick
import veradon

// A system symbol name drawn from the icons bundled with the application, in one colour.
Image {
    id: icon

    required property string name
    property color color: CleanupTheme.text
    property int size: 16
    // A symbol that points along a line (a chevron, an arrow onwards) turns round right to left, so
    // that it points the way the line reads.
    property bool followsReadingDirection: false

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    mirror: icon.followsReadingDirection && icon.LayoutMirroring.enabled
    // The image is drawn opaque in the colour's red, green and blue; its alpha becomes the opacity.
    readonly property color opaqueColor: Qt.rgba(color.r, color.g, color.b, 1)
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(opaqueColor).substring(1, 7) : ""
    opacity: color.a
    Accessible.ignored: true
}
