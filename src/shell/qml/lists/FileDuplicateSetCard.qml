pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import veradon

// The header of one duplicate group's card in the file list: the group's title, kind of match and
// recoverable size over a button that focuses the group in the proof inspector. The list draws the
// card around it (FileResultEntry) and lists the group's copies under it as entries of their own.
Item {
    id: card

    required property string groupId
    required property FileResultsPresenter presenter
    // The presenter goes first when the results screen is torn down.
    readonly property var content: presenter ? presenter.card(groupId, presenter.revision) : ({})

    objectName: "groupCard_" + groupId
    Accessible.role: Accessible.Grouping
    Accessible.name: card.content.accessibilityLabel ?? ""
    // Every size below follows from the card's width and its texts as soon as the header is made,
    // with no layout pass afterwards: the list places the entry at the height it will keep.
    implicitHeight: headerContent.height

    AbstractButton {
        id: groupHeader
        objectName: "groupHeader_" + card.groupId
        FocusFrame { shown: groupHeader.visualFocus }
        width: card.width
        height: headerContent.height
        Accessible.role: Accessible.Button
        Accessible.name: card.content.accessibilityLabel ?? ""
        Accessible.description: (card.content.accessibilityValue ?? "") + ". " + (card.content.accessibilityHint ?? "")
        onClicked: card.presenter.selectGroup(card.groupId)
    }

    // The header's texts, over the button that takes the clicks, the keyboard focus and the
    // accessible name.
    Item {
        id: headerContent
        x: groupHeader.x
        y: groupHeader.y
        width: groupHeader.width
        height: Math.max(titles.height, compare.height)

        // Anchored rather than placed by x, so that a right-to-left layout mirrors the texts with
        // the link opposite them.
        Item {
            id: titles
            anchors.left: parent.left
            width: parent.width - compare.width - 10
            height: titleLine.height + 4 + recoverable.height + (caution.visible ? 4 + caution.height : 0)

            // The title and the kind of match share a line while they fit.
            Item {
                id: titleLine
                readonly property bool pillBelow: title.implicitWidth + 8 + matchPill.implicitWidth > width
                width: parent.width
                height: pillBelow ? title.height + 4 + matchPill.implicitHeight
                                  : Math.max(title.height, matchPill.implicitHeight)
                Label {
                    id: title
                    textFormat: Text.PlainText
                    objectName: "groupTitle"
                    anchors.left: parent.left
                    y: titleLine.pillBelow ? 0 : (titleLine.height - height) / 2
                    width: Math.min(implicitWidth, titleLine.width)
                    text: card.content.title ?? ""
                    color: CleanupTheme.text
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                AssetStatusPill {
                    id: matchPill
                    objectName: "matchPill_" + card.groupId
                    anchors.left: titleLine.pillBelow ? parent.left : title.right
                    anchors.leftMargin: titleLine.pillBelow ? 0 : 8
                    y: titleLine.pillBelow ? title.height + 4 : (titleLine.height - height) / 2
                    maximumWidth: Math.max(40, titleLine.width)
                    height: implicitHeight
                    title: card.content.matchTitle ?? ""
                    systemImage: card.content.matchIcon ?? ""
                    tint: CleanupTheme.named(card.content.matchTint ?? "")
                }
            }
            Label {
                id: recoverable
                objectName: "groupRecoverable"
                textFormat: Text.PlainText
                anchors.left: parent.left
                // Stated, so that a right-to-left layout mirrors it to the right edge.
                horizontalAlignment: Text.AlignLeft
                y: titleLine.height + 4
                width: parent.width
                text: card.content.recoverableLine ?? ""
                color: CleanupTheme.secondary
                font.pixelSize: 11
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            // Why the group needs a look: members that disagree, damaged or shortened copies.
            Label {
                id: caution
                objectName: "groupCaution"
                textFormat: Text.PlainText
                visible: text.length > 0
                y: recoverable.y + recoverable.height + 4
                width: parent.width
                text: card.content.cautionLine ?? ""
                color: CleanupTheme.orange
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: compare
            anchors.right: parent.right
            width: compareTitle.implicitWidth + 4 + chevron.width
            height: Math.max(compareTitle.implicitHeight, chevron.height)
            Label {
                id: compareTitle
                objectName: "groupCompare"
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: card.content.compareTitle ?? ""
                color: CleanupTheme.secondary
                font.pixelSize: 11
                Accessible.ignored: true
            }
            SymbolIcon {
                id: chevron
                objectName: "groupCompareChevron"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                followsReadingDirection: true
                color: CleanupTheme.secondary
                size: 11
            }
        }
    }
}
