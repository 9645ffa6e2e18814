import QtQuick
import veradon

// The results and cleanup screen of a main window.
Item {
    id: screen

    required property ScanViewModel viewModel
    readonly property ResultsCleanupController controller: ResultsCleanupController {
        model: screen.viewModel
    }

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }
}
