pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import veradon

// The main window: the results screen while the window's model holds duplicate groups.
ApplicationWindow {
    id: window

    required property ScanViewModel viewModel

    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 620
    visible: true
    title: "Veradon"
    color: CleanupTheme.base
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: results
        objectName: "resultsLoader"
        anchors.fill: parent
        active: window.viewModel.groupCount > 0
        sourceComponent: resultsScreen
    }

    Component {
        id: resultsScreen
        ResultsCleanupView {
            viewModel: window.viewModel
        }
    }
}
