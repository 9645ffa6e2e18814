pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One duplicate group of the file list: a header that focuses the group in the proof inspector,
// then one row per listed copy.
Rectangle {
    id: card

    required property string groupId
    required property FileResultsPresenter presenter
    // The presenter goes first when the results screen is torn down.
    readonly property var content: presenter ? presenter.card(groupId, presenter.revision) : ({})

    objectName: "groupCard_" + groupId
    Accessible.role: Accessible.Grouping
    Accessible.name: card.content.accessibilityLabel ?? ""
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight
    radius: 8
    color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.94)
    border.width: 1
    border.color: card.content.isFocused ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.7)
                                         : CleanupTheme.stroke

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 10

        AbstractButton {
            id: groupHeader
            objectName: "groupHeader_" + card.groupId
            FocusFrame { shown: groupHeader.visualFocus }
            Layout.fillWidth: true
            implicitHeight: implicitContentHeight
            Accessible.role: Accessible.Button
            Accessible.name: card.content.accessibilityLabel ?? ""
            Accessible.description: (card.content.accessibilityValue ?? "") + ". " + (card.content.accessibilityHint ?? "")
            onClicked: card.presenter.selectGroup(card.groupId)

            contentItem: RowLayout {
                spacing: 10

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        spacing: 8
                        Label {
                            textFormat: Text.PlainText
                            objectName: "groupTitle"
                            text: card.content.title ?? ""
                            color: CleanupTheme.text
                            font.pixelSize: 14
                            font.bold: true
                            Accessible.ignored: true
                        }
                        AssetStatusPill {
                            objectName: "matchPill_" + card.groupId
                            title: card.content.matchTitle ?? ""
                            systemImage: card.content.matchIcon ?? ""
                            tint: CleanupTheme.named(card.content.matchTint ?? "")
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: card.content.recoverableLine ?? ""
                        color: CleanupTheme.secondary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        Accessible.ignored: true
                    }
                }
                Row {
                    Layout.alignment: Qt.AlignTop
                    spacing: 4
                    Label {
                        textFormat: Text.PlainText
                        text: card.content.compareTitle ?? ""
                        color: CleanupTheme.secondary
                        font.pixelSize: 11
                        Accessible.ignored: true
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        color: CleanupTheme.secondary
                        size: 11
                    }
                }
            }
        }

        // Rows rebuilt from a changed list sit in a plain column: Qt 6.4's layouts can crash while
        // laying out delegates that are being replaced.
        Column {
            Layout.fillWidth: true
            spacing: column.spacing
            Repeater {
                model: card.content.rows ?? []
                delegate: FileResultRowCard {
                    width: parent ? parent.width : 0
                    groupId: card.groupId
                    presenter: card.presenter
                }
            }
        }
    }
}
