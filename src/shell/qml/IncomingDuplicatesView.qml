import QtQuick
import QtQuick.Controls
import veradon

// The review window's content. This stand-in names the window only; the review view replaces it.
Item {
    required property ScanViewModel viewModel

    objectName: "incomingDuplicatesView"

    Label {
        anchors.centerIn: parent
        text: L10n.tr("Added Files Review", L10n.revision)
        color: CleanupTheme.secondary
    }
}
