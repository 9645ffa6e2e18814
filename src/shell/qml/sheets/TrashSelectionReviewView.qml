pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The videos a prepared move would take (those inside whole selected folders included), read-only,
// with the safety line. Open while the screen holds a review confirmation; closing it drops it.
Sheet {
    id: sheet

    required property ResultsCleanupController controller
    readonly property ResultSheetsPresenter presenter: ResultSheetsPresenter {
        controller: sheet.controller
    }
    readonly property var review: presenter.trashSelectionReview
    readonly property bool shown: controller.hasTrashSelectionReview

    objectName: "trashSelectionReview"
    title: sheet.review.title ?? ""
    minimumWidth: 700
    minimumHeight: 520
    onShownChanged: shown ? open() : close()
    onClosed: sheet.controller.closeTrashSelectionReview()
    onReturnPressed: sheet.close()
    Component.onCompleted: if (shown) open()
    scrollTarget: list

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            Layout.fillWidth: true
            Layout.margins: 22
            title: sheet.review.title ?? ""
            titleSize: 26
            subtitle: sheet.review.subtitle ?? ""
            doneObjectName: "trashReviewDone"
            onDone: sheet.close()
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: CleanupTheme.stroke
        }
        RowLayout {
            objectName: "safetyLine"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 6
            SymbolIcon {
                name: "checkmark.shield.fill"
                color: CleanupTheme.green
                size: 16
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: sheet.review.safetyLine ?? ""
                color: CleanupTheme.green
                font.pixelSize: 12
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
        }
        ListView {
            id: list
            objectName: "trashReviewList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.review.rows ?? []
            // The rows of a usual selection all exist, beyond the list's edges too, so that a screen
            // reader is offered every file; a longer list makes the rest as it scrolls.
            cacheBuffer: 20000
            // No row is current: the keyboard focus stays on the list, which the keys scroll.
            currentIndex: -1
            keyNavigationEnabled: false
            Accessible.role: Accessible.List
            Accessible.name: sheet.review.title ?? ""
            // Shown while the list holds more than it shows, so that rows below its edge are seen to be there.
            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            delegate: Rectangle {
                id: video
                required property var modelData
                required property int index
                objectName: "trashReviewRow" + index
                width: list.width
                height: videoRow.implicitHeight + 14
                color: index % 2 === 0 ? "transparent" : CleanupTheme.raised
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.displayName + ", " + modelData.parentPath + ", " + modelData.sizeText

                RowLayout {
                    id: videoRow
                    anchors.fill: parent
                    anchors.leftMargin: 22
                    anchors.rightMargin: 22
                    spacing: 10
                    SymbolIcon {
                        objectName: "trashReviewSymbol" + video.index
                        name: video.modelData.symbol
                        color: CleanupTheme.named(video.modelData.tint)
                        size: 16
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Label {
                            textFormat: Text.PlainText
                            text: video.modelData.displayName
                            color: CleanupTheme.text
                            font.weight: Font.DemiBold
                            Accessible.ignored: true
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: video.modelData.parentPath
                            color: CleanupTheme.secondary
                            font.pixelSize: 11
                            elide: Text.ElideMiddle
                            Accessible.ignored: true
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.leftMargin: 12
                        text: video.modelData.sizeText
                        color: CleanupTheme.secondary
                        font.pixelSize: 11
                        Accessible.ignored: true
                    }
                }
            }
        }
        KeyboardScroll { target: list }
        // Drawn inside the list's edge, which cuts off what lies beyond it.
        FocusFrame {
            parent: list
            anchors.margins: 1
            shown: list.activeFocus
        }
    }
}
