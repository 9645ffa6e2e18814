pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The Bundles mode of the results screen (and the body of the bundle review): the explanation and
// one card per media bundle with its actions. `followsModelSummaries` lists every bundle of the
// result, not only those the screen's filters show.
Item {
    id: view

    required property ResultsCleanupController controller
    property bool followsModelSummaries: false
    readonly property BundleResultsPresenter presenter: BundleResultsPresenter {
        controller: view.controller
        followsModelSummaries: view.followsModelSummaries
    }

    Rectangle {
        anchors.fill: parent
        color: CleanupTheme.base
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 18
            spacing: 12

            ModeHelpCallout {
                Layout.fillWidth: true
                systemImage: "shippingbox.fill"
                title: L10n.tr("Bundles are app libraries and projects", L10n.revision)
                detail: L10n.tr("Videos inside Photos, Final Cut Pro, iMovie, Aperture, or DaVinci Resolve libraries can be important internal media. Smart Select leaves them alone until you review them here.", L10n.revision)
            }
            EmptyResultMessage {
                objectName: "bundleResultsEmpty"
                Layout.fillWidth: true
                visible: list.count === 0
                systemImage: "shippingbox"
                title: "No media bundles found"
                detail: "Supported Final Cut Pro, iMovie, Photos, Aperture, and DaVinci Resolve bundles will appear here."
            }
        }

    ListView {
        id: list
        objectName: "bundleResults"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 12
        topMargin: 12
        bottomMargin: 18
        // No pooled delegates: Qt 6.4's layouts inside reused delegates can crash on a resize.
        reuseItems: false
        model: view.presenter.bundles
        ScrollBar.vertical: ScrollBar {}


        delegate: BundleSummaryCard {
            x: 18
            width: list.width - 36
            presenter: view.presenter
        }
    }
    }
}
