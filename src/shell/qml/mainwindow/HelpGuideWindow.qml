import QtQuick
import QtQuick.Controls
import veradon

// The help window, "help-guide": one for the whole application.
ApplicationWindow {
    objectName: "helpGuideWindow"
    width: 860
    height: 640
    visible: false
    title: L10n.tr("Veradon Help", L10n.revision)
    color: CleanupTheme.base
    LayoutMirroring.enabled: SceneEnvironment.isRightToLeft(L10n.revision)
    LayoutMirroring.childrenInherit: true

    HelpGuideView {
        anchors.fill: parent
    }
}
