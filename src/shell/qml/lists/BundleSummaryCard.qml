pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One media bundle: its badge and counts, the three bundle actions, its path and at most six of
// its videos.
Rectangle {
    id: card

    required property string bundleId
    required property BundleResultsPresenter presenter
    // The presenter goes first when the results screen is torn down.
    readonly property var content: presenter ? presenter.card(bundleId, presenter.revision) : ({})

    objectName: "bundleCard_" + bundleId
    height: column.implicitHeight + 28
    radius: 8
    color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.94)
    border.width: 1
    border.color: CleanupTheme.stroke

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 12

        RowLayout {
            spacing: 10
            BundleBadge {
                Layout.maximumWidth: 320
                displayName: card.content.badgeName ?? ""
                accessibilityLabel: card.content.badgeAccessibilityLabel ?? ""
            }
            Label {
                textFormat: Text.PlainText
                objectName: "bundleVideos"
                text: card.content.videosText ?? ""
                color: CleanupTheme.secondary
                font.pixelSize: 11
                font.weight: Font.Black
            }
            Label {
                textFormat: Text.PlainText
                objectName: "bundleSelected"
                visible: (card.content.selectedText ?? "") !== ""
                text: card.content.selectedText ?? ""
                color: CleanupTheme.orange
                font.pixelSize: 11
                font.weight: Font.Black
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "keepBundle"
                text: card.content.keepTitle ?? ""
                onClicked: card.presenter.keepBundleVideos(card.bundleId)
            }
            Button {
                objectName: "selectOutside"
                highlighted: true
                palette.dark: CleanupTheme.cyan
                palette.brightText: "white"
                text: card.content.selectOutsideTitle ?? ""
                onClicked: card.presenter.selectOutsideDuplicates(card.bundleId)
            }
            Button {
                objectName: "selectBundleCopies"
                text: card.content.selectCopiesTitle ?? ""
                onClicked: card.presenter.selectBundleCopies(card.bundleId)
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: card.content.rootPath ?? ""
            color: CleanupTheme.muted
            font.pixelSize: 11
            elide: Text.ElideMiddle
        }
        // Rows rebuilt from a changed list sit in a plain column (Qt 6.4's layouts can crash while
        // laying out delegates that are being replaced).
        Column {
            Layout.fillWidth: true
            Repeater {
                model: card.content.rows ?? []
                delegate: RowLayout {
                    id: videoRow
                    required property var modelData
                    objectName: "bundleVideoRow"
                    width: parent ? parent.width : 0
                    Label {
                        textFormat: Text.PlainText
                        text: videoRow.modelData.displayName
                        color: CleanupTheme.text
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        textFormat: Text.PlainText
                        Layout.maximumWidth: column.width * 0.6
                        text: videoRow.modelData.relativePath
                        color: CleanupTheme.muted
                        font.pixelSize: 10
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }
}
