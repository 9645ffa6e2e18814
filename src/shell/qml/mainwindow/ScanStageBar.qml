import QtQuick
import veradon

// One row of the dashboard's stage card: title and count over a capsule track filled to `value`
// with a gradient from the stage tint to green.
Item {
    id: bar

    required property string title
    required property double value
    required property string count
    required property string tint
    property string accessibilityValue
    property bool reduceMotion: false

    implicitHeight: header.implicitHeight + 8 + 10
    Accessible.role: Accessible.ProgressBar
    Accessible.name: bar.title
    Accessible.description: bar.accessibilityValue

    Item {
        id: header
        width: parent.width
        implicitHeight: Math.max(titleLabel.implicitHeight, countLabel.implicitHeight)

        Text {
            textFormat: Text.PlainText
            id: titleLabel
            anchors.left: parent.left
            anchors.right: countLabel.left
            anchors.rightMargin: 12
            text: bar.title
            elide: Text.ElideRight
            font.pixelSize: 13
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            color: CendrelTheme.textPrimary
        }
        Text {
            textFormat: Text.PlainText
            id: countLabel
            anchors.right: parent.right
            text: bar.count
            font.pixelSize: 12
            font.bold: true
            color: CendrelTheme.textSecondary
        }
    }
    Rectangle {
        id: track
        anchors.bottom: parent.bottom
        width: parent.width
        height: 10
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.07)

        Rectangle {
            id: fill
            objectName: "stageFill"
            height: parent.height
            radius: 5
            width: track.width * Math.max(0, Math.min(bar.shownValue, 1))
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: CendrelTheme.named(bar.tint, 1) }
                GradientStop { position: 1; color: CendrelTheme.green }
            }
        }
    }

    // The share the fill shows. A running stage advances in small steps several times a second;
    // the fill takes those at once, since a spring aimed anew at every step would never come to
    // rest and the window would draw without pause. A leap (a stage that starts, ends or jumps by
    // a tenth at least) springs, and so does every step while that spring is still moving.
    // The bar first shows its value as it is made.
    property double shownValue: 0
    readonly property bool moving: spring.running
    readonly property double leap: 0.1
    property bool made: false

    function show(animated) {
        const target = Math.max(0, Math.min(bar.value, 1))
        if (animated && !bar.reduceMotion && (spring.running || Math.abs(target - bar.shownValue) >= bar.leap)) {
            spring.to = target
            spring.restart()
        } else {
            spring.stop()
            bar.shownValue = target
        }
    }
    onValueChanged: bar.show(bar.made)
    Component.onCompleted: {
        bar.show(false)
        bar.made = true
    }

    // The spring is the bar's own, not a Behavior's: a spring job started by a Behavior outlived
    // the destroyed bar and went on writing to it. It also stops with the bar.
    // About 0.35 s to come to rest, slightly under-damped; the epsilon is in shares of the track.
    SpringAnimation {
        id: spring
        target: bar
        property: "shownValue"
        spring: 5.2
        damping: 0.5
        epsilon: 0.0005
    }
    Component.onDestruction: spring.stop()
}
