import QtQuick
import QtQuick.Controls
import veradon

// The "Added Files Review" window, "incoming-duplicates", on the application's model.
ApplicationWindow {
    id: window

    required property ScanViewModel viewModel

    objectName: "incomingDuplicatesWindow"
    width: 1180
    height: 760
    visible: false
    title: L10n.tr("Added Files Review", L10n.revision)
    color: CleanupTheme.base
    LayoutMirroring.enabled: SceneEnvironment.isRightToLeft(L10n.revision)
    LayoutMirroring.childrenInherit: true

    IncomingDuplicatesView {
        anchors.fill: parent
        viewModel: window.viewModel
    }
}
