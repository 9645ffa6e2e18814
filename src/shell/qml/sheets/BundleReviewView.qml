pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import veradon

// Every media bundle of the current result, whatever the screen's search or "Selected only", with
// the bundle actions, so the user can decide bundle by bundle before a bulk cleanup. Open while
// the screen's `showsBundleReview` is set; closing it clears the flag.
Sheet {
    id: sheet

    required property ResultsCleanupController controller
    readonly property bool shown: controller.showsBundleReview

    objectName: "bundleReview"
    title: L10n.tr("Bundle Review", L10n.revision)
    minimumWidth: 900
    minimumHeight: 620
    onShownChanged: shown ? open() : close()
    onClosed: sheet.controller.showsBundleReview = false
    onReturnPressed: sheet.close()
    Component.onCompleted: if (shown) open()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            Layout.fillWidth: true
            Layout.margins: 22
            title: L10n.tr("Bundle Review", L10n.revision)
            titleSize: 26
            subtitle: L10n.tr("Review videos stored inside project/library bundles before a bulk cleanup.", L10n.revision)
            doneObjectName: "bundleReviewDone"
            onDone: sheet.close()
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        BundleResultsView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: sheet.controller
            followsModelSummaries: true
        }
    }
}
