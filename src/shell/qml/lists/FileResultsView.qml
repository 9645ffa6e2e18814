pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Files mode of the results screen: one card per duplicate group the projection shows, each
// listing its copies. The list is flat, each group's header followed by its copies, and makes an
// entry only while it is in view, so a group of a thousand copies costs what its shown copies cost.
// Every click goes to the model; the cards show what the model publishes.
Item {
    id: view

    required property ResultsCleanupController controller
    readonly property FileResultsPresenter presenter: FileResultsPresenter {
        controller: view.controller
    }

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }

    ListView {
        id: list
        objectName: "fileResults"
        anchors.fill: parent
        clip: true
        topMargin: 18
        bottomMargin: 18
        // No pooled delegates: Qt 6.4's layouts inside reused delegates can crash on a resize.
        reuseItems: false
        model: view.controller.fileEntries
        ScrollBar.vertical: ScrollBar { objectName: "fileResultsScrollBar" }

        delegate: FileResultEntry {
            x: 18
            width: list.width - 36
            presenter: view.presenter
            list: list
        }
    }

    ColumnLayout {
        objectName: "fileResultsEmpty"
        visible: list.count === 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 18
        spacing: 8

        EmptyResultMessage {
            Layout.fillWidth: true
            systemImage: "film.stack"
            title: "No matching files"
            detail: "Try clearing the search field or running a scan."
        }
        Button {
            objectName: "resetFilters"
            Layout.alignment: Qt.AlignHCenter
            visible: view.controller.offersClearFilters
            text: L10n.tr("Reset filters", L10n.revision)
            onClicked: view.controller.clearFilters()
        }
    }
}
