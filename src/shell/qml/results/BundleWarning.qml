import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The warning row shown while the selection holds videos inside media bundles.
Rectangle {
    id: warning

    required property ResultsCleanupController controller

    objectName: "bundleWarning"
    implicitHeight: row.implicitHeight + 20
    color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.16)

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(CleanupTheme.orange.r, CleanupTheme.orange.g, CleanupTheme.orange.b, 0.3)
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 10

        SymbolIcon {
            name: "exclamationmark.triangle.fill"
            color: CleanupTheme.orange
        }
        Label {
            textFormat: Text.PlainText
            objectName: "bundleWarningText"
            Layout.fillWidth: true
            text: warning.controller.bundleWarningText
            font.pixelSize: 13
            font.bold: true
            color: CleanupTheme.text
            elide: Text.ElideRight
        }
        Button {
            objectName: "bundleWarningReview"
            text: L10n.tr("Review videos", L10n.revision)
            onClicked: warning.controller.showsBundleReview = true
        }
    }
}
