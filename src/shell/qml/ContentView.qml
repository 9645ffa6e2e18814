import QtQuick
import veradon

// The main window's content. This stand-in shows the results screen while the model holds
// duplicate groups; the main window's own views replace it.
Item {
    id: content

    required property ScanViewModel viewModel
    required property bool restoresLastAnalysis

    objectName: "contentView"

    ResultsCleanupView {
        objectName: "contentResults"
        anchors.fill: parent
        visible: content.viewModel.groupCount > 0
        viewModel: content.viewModel
    }
}
