import QtQuick
import QtQuick.Controls
import veradon

// The help window: the built-in user guide, titled by the selected topic.
ApplicationWindow {
    id: window

    width: 900
    height: 640
    minimumWidth: 640
    minimumHeight: 420
    title: guide.controller.detailTitle

    HelpGuideView {
        id: guide
        anchors.fill: parent
    }
}
