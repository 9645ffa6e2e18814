import QtQuick
import QtQuick.Controls
import veradon

// The main window's content. This stand-in shows the results screen while the model holds
// duplicate groups; the main window's own views replace it.
Item {
    id: content

    required property ScanViewModel viewModel
    required property bool restoresLastAnalysis

    objectName: "contentView"

    Loader {
        anchors.fill: parent
        active: content.viewModel.groupCount > 0
        sourceComponent: resultsScreen
    }

    Component {
        id: resultsScreen
        ResultsCleanupView {
            viewModel: content.viewModel
        }
    }
}
