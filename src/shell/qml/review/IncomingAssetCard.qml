pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One file of an incoming duplicate: its role, name, folder and facts, the advice for it, and the
// buttons that reveal it or move it to the Trash. `card` is a card map of the review controller.
Rectangle {
    id: assetCard

    required property var card
    readonly property color tint: CleanupTheme.named(card.tint ?? "")
    signal revealRequested()
    signal trashRequested()

    implicitHeight: content.implicitHeight + 32
    radius: 10
    color: CleanupTheme.panel
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)

    component Badge: Rectangle {
        id: badge
        property string title
        property string symbol
        property color tint
        implicitWidth: badgeRow.implicitWidth + 14
        implicitHeight: badgeRow.implicitHeight + 6
        radius: height / 2
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        Accessible.name: title
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon { name: badge.symbol; size: 10; color: badge.tint; anchors.verticalCenter: parent.verticalCenter }
            Label { textFormat: Text.PlainText; text: badge.title; font.pixelSize: 10; font.weight: Font.DemiBold; color: badge.tint }
        }
    }

    component Metric: ColumnLayout {
        id: metric
        property string label
        property string value
        spacing: 2
        Label { textFormat: Text.PlainText; text: metric.label; font.pixelSize: 10; color: CleanupTheme.secondary }
        // Aligned as stated, so that right to left the value mirrors to its label's side.
        Label { textFormat: Text.PlainText; text: metric.value; horizontalAlignment: Text.AlignLeft; font.pixelSize: 11; font.weight: Font.Medium; elide: Text.ElideRight; color: CleanupTheme.text; Layout.fillWidth: true }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 50
                implicitHeight: 50
                radius: 8
                color: Qt.rgba(assetCard.tint.r, assetCard.tint.g, assetCard.tint.b, 0.14)
                SymbolIcon { anchors.centerIn: parent; name: assetCard.card.roleImage ?? ""; size: 24; color: assetCard.tint }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                RowLayout {
                    spacing: 8
                    Label { textFormat: Text.PlainText; text: assetCard.card.headline ?? ""; font.pixelSize: 11; font.bold: true; color: assetCard.tint }
                    Badge {
                        objectName: "keepBadge"
                        visible: assetCard.card.isRecommendedKeep === true
                        title: L10n.tr("Keep", L10n.revision)
                        symbol: "checkmark.seal.fill"
                        tint: CleanupTheme.green
                    }
                    Badge {
                        objectName: "trashBadge"
                        visible: assetCard.card.isRecommendedTrash === true
                        title: L10n.tr("Trash candidate", L10n.revision)
                        symbol: "trash"
                        tint: CleanupTheme.red
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "assetName"
                    Layout.fillWidth: true
                    text: assetCard.card.name ?? ""
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    maximumLineCount: 2
                    wrapMode: Text.WrapAnywhere
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                    color: CleanupTheme.text
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: assetCard.card.guidance ?? ""
                    wrapMode: Text.Wrap
                    color: CleanupTheme.secondary
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: assetCard.card.folder ?? ""
                    font.pixelSize: 11
                    elide: Text.ElideMiddle
                    color: Qt.rgba(CleanupTheme.text.r, CleanupTheme.text.g, CleanupTheme.text.b, 0.42)
                }
            }
        }

        GridLayout {
            objectName: "factsGrid"
            Layout.fillWidth: true
            columns: Math.max(1, Math.floor((width + 10) / 140))
            columnSpacing: 10
            rowSpacing: 10
            Metric { Layout.fillWidth: true; Layout.minimumWidth: 130; label: L10n.tr("Resolution", L10n.revision); value: assetCard.card.resolution ?? "" }
            Metric { objectName: "bitrateMetric"; Layout.fillWidth: true; Layout.minimumWidth: 130; label: L10n.tr("Bitrate", L10n.revision); value: assetCard.card.bitrate ?? "" }
            Metric { Layout.fillWidth: true; Layout.minimumWidth: 130; label: L10n.tr("Size", L10n.revision); value: assetCard.card.size ?? "" }
            Metric { Layout.fillWidth: true; Layout.minimumWidth: 130; label: L10n.tr("Duration", L10n.revision); value: assetCard.card.duration ?? "" }
            Metric { Layout.fillWidth: true; Layout.minimumWidth: 130; label: L10n.tr("Codec", L10n.revision); value: assetCard.card.codec ?? "" }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SymbolButton {
                objectName: "revealButton"
                text: assetCard.card.revealTitle ?? ""
                symbol: "magnifyingglass"
                help: L10n.tr("Show in Finder", L10n.revision)
                Accessible.name: assetCard.card.revealAccessibleName ?? ""
                onClicked: assetCard.revealRequested()
            }
            Item { Layout.fillWidth: true }
            SymbolButton {
                objectName: "assetTrashButton"
                visible: assetCard.card.allowsTrash === true
                text: assetCard.card.trashTitle ?? ""
                symbol: "trash"
                tint: CleanupTheme.red
                help: L10n.tr("Move this file to Trash", L10n.revision)
                onClicked: assetCard.trashRequested()
            }
        }
    }
}
