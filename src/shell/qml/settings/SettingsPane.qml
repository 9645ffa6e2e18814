import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// The frame of every settings pane: a scrolling column at most 760 wide (padding included), at
// the top and centred, with the window's notice banner above the pane's content. The banner moves
// in from the top and fades (0.16 s), not at all under reduced motion.
ScrollView {
    id: pane

    required property SettingsController controller
    property bool reduceMotion: false
    default property alias content: column.data
    readonly property bool hasNotice: controller.noticeID.length > 0

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    background: Rectangle { color: CleanupTheme.base }

    Item {
        width: pane.availableWidth
        implicitHeight: frame.implicitHeight

        ColumnLayout {
            id: frame
            width: Math.min(parent.width, 760)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            Item {
                id: noticeFrame
                objectName: pane.objectName + "NoticeFrame"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 20
                implicitHeight: pane.hasNotice ? banner.implicitHeight : 0
                opacity: pane.hasNotice ? 1 : 0
                clip: true
                Behavior on implicitHeight {
                    enabled: !pane.reduceMotion
                    NumberAnimation { duration: 160; easing.type: Easing.InOutQuad }
                }
                Behavior on opacity {
                    enabled: !pane.reduceMotion
                    NumberAnimation { duration: 160; easing.type: Easing.InOutQuad }
                }

                SettingsNoticeBanner {
                    id: banner
                    objectName: pane.objectName + "Notice"
                    width: parent.width
                    y: parent.implicitHeight - implicitHeight
                    visible: pane.hasNotice || noticeFrame.implicitHeight > 0
                    notice: pane.controller.notice
                    onDismissed: pane.controller.dismissNotice()
                }
            }
            ColumnLayout {
                id: column
                Layout.fillWidth: true
                Layout.margins: 20
                Layout.topMargin: pane.hasNotice ? 14 : 0
                spacing: 14
            }
        }
    }
}
