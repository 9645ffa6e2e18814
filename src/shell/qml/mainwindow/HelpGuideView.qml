pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The help window's content: the eight topics in a sidebar and the selected topic's sections in a
// scrolling column.
Item {
    id: view
    objectName: "helpGuideView"

    readonly property HelpGuideController controller: HelpGuideController {}

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    SplitView {
        anchors.fill: parent

        Rectangle {
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 220
            color: system.window

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 6
                StaticText {
                    objectName: "helpSidebarTitle"
                    text: view.controller.sidebarTitle
                    font.bold: true
                    color: system.windowText
                }
                ListView {
                    id: topicList
                    objectName: "helpTopics"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: view.controller.topics
                    spacing: 2
                    delegate: ListRow {
                        id: topicRow
                        required property var modelData
                        objectName: "helpTopic_" + modelData.id
                        width: topicList.width
                        highlighted: view.controller.selectedTopic === modelData.id
                        text: modelData.title
                        contentItem: Row {
                            spacing: 8
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: topicRow.modelData.systemImage
                                size: 15
                                color: topicRow.highlighted ? system.highlightedText : system.windowText
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: topicRow.text
                                color: topicRow.highlighted ? system.highlightedText : system.windowText
                            }
                        }
                        background: Rectangle {
                            radius: 6
                            color: topicRow.highlighted ? system.highlight : "transparent"
                        }
                        onClicked: view.controller.selectedTopic = modelData.id
                    }
                }
            }
        }

        Rectangle {
            SplitView.fillWidth: true
            color: system.base

            ScrollView {
                id: scroller
                anchors.fill: parent
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                contentWidth: availableWidth

                ColumnLayout {
                    id: column
                    x: 28
                    y: 28
                    width: Math.min(scroller.availableWidth - 56, 760)
                    spacing: 18

                    StaticText {
                        objectName: "helpDetailTitle"
                        Layout.fillWidth: true
                        text: view.controller.detailTitle
                        font.pixelSize: 12
                        color: system.placeholderText
                    }
                    Row {
                        visible: view.controller.selectedTopic.length > 0
                        spacing: 10
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: view.controller.detailSystemImage
                            size: 28
                            color: system.windowText
                        }
                        StaticText {
                            objectName: "helpTopicHeader"
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.controller.detailTitle
                            font.pixelSize: 28
                            font.weight: Font.Black
                            color: system.windowText
                        }
                    }
                    // A plain column: sections come and go with the topic, outside the layout's bookkeeping.
                    Column {
                        id: sectionColumn
                        Layout.fillWidth: true
                        spacing: 18
                    Repeater {
                        model: view.controller.sections
                        delegate: ColumnLayout {
                            id: section
                            required property var modelData
                            required property int index
                            objectName: "helpSection" + index
                            width: sectionColumn.width
                            spacing: 10

                            StaticText {
                                objectName: "helpSectionTitle" + section.index
                                Layout.fillWidth: true
                                text: section.modelData.title
                                font.pixelSize: 20
                                font.bold: true
                                wrapMode: Text.Wrap
                                color: system.windowText
                            }
                            Repeater {
                                model: section.modelData.paragraphs
                                delegate: Text {
                                    textFormat: Text.PlainText
                                    required property string modelData
                                    Layout.fillWidth: true
                                    text: modelData
                                    wrapMode: Text.Wrap
                                    color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.7)
                                }
                            }
                            ColumnLayout {
                                objectName: "helpBullets" + section.index
                                visible: section.modelData.bullets.length > 0
                                Layout.fillWidth: true
                                spacing: 8
                                Repeater {
                                    model: section.modelData.bullets
                                    delegate: RowLayout {
                                        id: bullet
                                        required property string modelData
                                        Layout.fillWidth: true
                                        spacing: 8
                                        SymbolIcon {
                                            Layout.alignment: Qt.AlignTop
                                            Layout.topMargin: 7
                                            name: "circle.fill"
                                            size: 5
                                            color: system.windowText
                                        }
                                        StaticText {
                                            Layout.fillWidth: true
                                            text: bullet.modelData
                                            wrapMode: Text.Wrap
                                            color: system.windowText
                                        }
                                    }
                                }
                            }
                        }
                    }
                    }
                    Item { implicitHeight: 28 }
                }
            }
        }
    }
}
