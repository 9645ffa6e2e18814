pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import veradon

// The main window over the window's scan session model.
ApplicationWindow {
    id: window

    required property ScanViewModel viewModel
    // The first main window of a launch restores the last completed analysis.
    property bool restoresLastAnalysis: false

    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 620
    visible: true
    title: "Veradon"
    color: CleanupTheme.base
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ContentView {
        id: content
        objectName: "contentView"
        anchors.fill: parent
        viewModel: window.viewModel
        restoresLastAnalysis: window.restoresLastAnalysis
    }
}
