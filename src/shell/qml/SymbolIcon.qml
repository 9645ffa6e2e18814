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
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(color).substring(1, 7) : ""
    Accessible.ignored: true
}
