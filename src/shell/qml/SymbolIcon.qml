import QtQuick
import veradon

// A system symbol name drawn from the icons bundled with the application, in one colour.
Image {
    id: icon

    required property string name
    property color color: CleanupTheme.text
    property int size: 16

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    // The colour's own red, green and blue (a translucent colour's text starts with its alpha),
    // its alpha as the opacity.
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(Qt.rgba(color.r, color.g, color.b, 1)).substring(1, 7) : ""
    opacity: color.a
    Accessible.ignored: true
}
