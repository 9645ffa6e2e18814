pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import veradon

// The scan guide card pinned under the main window's sidebar: the six scan phases explained, the
// phase in progress on a rail, rotating every 7.5 seconds while a scan runs. The texts that rotate
// keep the room of the one with the most lines at the card's width, so that none is cut and the card
// keeps its height from one phase to the next.
Item {
    id: guide

    required property ScanViewModel viewModel
    readonly property ScanGuideController controller: ScanGuideController {
        model: guide.viewModel
    }
    readonly property color tint: CendrelTheme.named(controller.tint, 1)

    implicitHeight: card.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: L10n.tr("Scan guide", L10n.revision)

    component CapabilityPill: Rectangle {
        id: pill
        required property string title
        required property string symbol
        required property string tintName
        implicitHeight: pillRow.implicitHeight + 10
        radius: height / 2
        color: CendrelTheme.named(tintName, 0.18)
        border.color: CendrelTheme.named(tintName, 0.28)
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon { name: pill.symbol; size: 10; color: CendrelTheme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
            StaticText {
                text: pill.title
                font.pixelSize: 9
                font.weight: Font.Black
                color: CendrelTheme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // Backdrop: the card's gradient, the tint wash and the drifting band.
    Rectangle {
        id: backdrop
        anchors.fill: parent
        anchors.margins: 0
        radius: 22
        clip: true
        gradient: Gradient {
            GradientStop { position: 0; color: CendrelTheme.panelRaised }
            GradientStop { position: 0.5; color: CendrelTheme.sidebarRaised }
            GradientStop { position: 1; color: CendrelTheme.sidebar }
        }
        border.color: Qt.rgba(guide.tint.r, guide.tint.g, guide.tint.b, 0.45)
        Rectangle {
            anchors.fill: parent
            radius: 22
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(guide.tint.r, guide.tint.g, guide.tint.b, 0.16) }
                GradientStop { position: 0.6; color: CendrelTheme.named("cyan", 0.04) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        Rectangle {
            objectName: "guideBand"
            width: parent.width * 1.1
            height: 34
            radius: 16
            x: -18
            y: parent.height * 0.58 + guide.controller.bandDrift
            rotation: -8
            opacity: guide.controller.bandOpacity
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(guide.tint.r, guide.tint.g, guide.tint.b, 0.20) }
                GradientStop { position: 0.5; color: CendrelTheme.named("green", 0.10) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    ColumnLayout {
        id: card
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                objectName: "guideIcon"
                Layout.alignment: Qt.AlignTop
                width: 60
                height: 60
                radius: 18
                border.color: Qt.rgba(1, 1, 1, 0.12)
                gradient: Gradient {
                    GradientStop { position: 0; color: guide.tint }
                    GradientStop { position: 1; color: CendrelTheme.panelRaised }
                }
                SymbolIcon {
                    objectName: "guideSymbol"
                    anchors.centerIn: parent
                    name: guide.controller.systemImage
                    size: 28
                    color: Qt.rgba(1, 1, 1, 0.94)
                }
                Column {
                    objectName: "guideActivityBars"
                    visible: guide.controller.isActive
                    x: parent.width / 2 + 18 - 9.5
                    y: parent.height / 2 + 19 - 7.5
                    spacing: 3
                    Repeater {
                        model: guide.controller.slotOpacities.length
                        delegate: Rectangle {
                            required property int index
                            readonly property double modelData: guide.controller.slotOpacities[index]
                            width: 19
                            height: 3
                            radius: 2
                            color: Qt.rgba(1, 1, 1, modelData)
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 2
                StaticText {
                    objectName: "guideMode"
                    Layout.alignment: Qt.AlignRight
                    text: guide.controller.modeLabel
                    font.capitalization: Font.AllUppercase
                    font.pixelSize: 10
                    font.weight: Font.Black
                    color: CendrelTheme.textMuted
                }
                StaticText {
                    objectName: "guidePhase"
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: guide.controller.phaseLabel
                    font.pixelSize: 13
                    font.weight: Font.Black
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    elide: Text.ElideRight
                    color: guide.tint
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5
            SteadyText {
                objectName: "guideTitle"
                Layout.fillWidth: true
                text: guide.controller.title
                turns: guide.controller.titles
                lines: 2
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.Black
                color: CendrelTheme.textPrimary
            }
            SteadyText {
                objectName: "guideDetail"
                Layout.fillWidth: true
                text: guide.controller.detail
                turns: guide.controller.details
                lines: 3
                elide: Text.ElideRight
                font.pixelSize: 12
                color: CendrelTheme.textSecondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Accessible.role: Accessible.ProgressBar
            Accessible.name: L10n.tr("Six scan phases", L10n.revision)
            Accessible.description: guide.controller.railAccessibilityValue
            Row {
                id: rail
                Layout.fillWidth: true
                spacing: 5
                Repeater {
                    model: guide.controller.rail.length
                    delegate: Rectangle {
                        required property int index
                        readonly property var modelData: guide.controller.rail[index]
                        objectName: "guideRail" + index
                        width: (rail.width - 5 * rail.spacing) / 6
                        height: 9
                        radius: 4
                        color: CendrelTheme.named(modelData.tint, modelData.opacity)
                        border.color: Qt.rgba(1, 1, 1, modelData.borderOpacity)
                    }
                }
            }
            StaticText {
                objectName: "guideRailCaption"
                Layout.fillWidth: true
                text: guide.controller.railCaption
                wrapMode: Text.Wrap
                font.pixelSize: 10
                font.bold: true
                color: CendrelTheme.textMuted
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.alignment: Qt.AlignTop
                width: 18
                height: 16
                SymbolIcon { anchors.centerIn: parent; name: "lightbulb.fill"; size: 14; color: CendrelTheme.yellow }
            }
            SteadyText {
                objectName: "guideTip"
                Layout.fillWidth: true
                text: guide.controller.tip
                turns: guide.controller.tips
                lines: 3
                elide: Text.ElideRight
                font.pixelSize: 11
                color: CendrelTheme.textSecondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.tr("Local scan, visual proof, safe cleanup guidance", L10n.revision)
            CapabilityPill { Layout.fillWidth: true; Layout.preferredWidth: 1; title: L10n.tr("LOCAL", L10n.revision); symbol: "lock.fill"; tintName: "green" }
            CapabilityPill { Layout.fillWidth: true; Layout.preferredWidth: 1; title: L10n.tr("PROOF", L10n.revision); symbol: "checkmark.seal.fill"; tintName: "cyan" }
            CapabilityPill { Layout.fillWidth: true; Layout.preferredWidth: 1; title: L10n.tr("SAFE", L10n.revision); symbol: "trash.slash"; tintName: "orange" }
        }
    }
}
