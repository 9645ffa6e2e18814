pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import veradon

// A copy's Finder tags as chips (a coloured dot for a tag with a colour, then its name), scrolling
// sideways without a scroll bar when they do not fit; "No tags" when there are none.
Item {
    id: tagsView

    // [{id, name, color}] as the presenters give them
    property var tags: []
    property string noTagsText: L10n.tr("No tags", L10n.revision)

    implicitWidth: tagsView.tags.length === 0 ? empty.implicitWidth : chips.implicitWidth
    implicitHeight: tagsView.tags.length === 0 ? empty.implicitHeight : chips.implicitHeight

    Label {
        textFormat: Text.PlainText
        id: empty
        objectName: "noTags"
        visible: tagsView.tags.length === 0
        text: tagsView.noTagsText
        color: CleanupTheme.muted
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }

    Flickable {
        anchors.fill: parent
        visible: tagsView.tags.length > 0
        contentWidth: chips.implicitWidth
        contentHeight: chips.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chips
            spacing: 5

            Repeater {
                model: tagsView.tags
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    objectName: "tagChip"
                    implicitWidth: chipRow.implicitWidth + 14
                    implicitHeight: chipRow.implicitHeight + 8
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: CleanupTheme.raised
                    border.color: CleanupTheme.stroke

                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: chip.modelData.color !== ""
                            width: 8
                            height: 8
                            radius: 4
                            color: CleanupTheme.tagColor(chip.modelData.color)
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: chip.modelData.name
                            color: CleanupTheme.text
                            font.pixelSize: 10
                            font.weight: Font.Black
                        }
                    }
                }
            }
        }
    }
}
