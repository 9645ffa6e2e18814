import QtQuick
import QtQuick.Controls
import veradon

// The help window's content. This stand-in names the window only; the help guide replaces it.
Item {
    objectName: "helpGuideView"

    Label {
        anchors.centerIn: parent
        text: L10n.tr("Veradon Help", L10n.revision)
        color: CleanupTheme.secondary
    }
}
