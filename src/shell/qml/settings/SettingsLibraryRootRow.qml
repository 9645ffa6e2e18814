import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import veradon

// One library root of the folder roles list: its name and path, "Automatic" (accent while the
// root follows the automatic rule), and the two role buttons, checked while their role is on. A
// press asks the model for the opposite state; the row changes when the model publishes its roots
// again. `root` is the controller's map.
RowLayout {
    id: row

    property var root: ({})

    signal automaticRequested()
    signal monitoringRequested(bool enabled)
    signal comparisonRequested(bool enabled)

    spacing: 8

    Item {
        Layout.preferredWidth: 22
        Layout.preferredHeight: 18
        SymbolIcon {
            anchors.centerIn: parent
            name: "folder"
            color: CleanupTheme.secondary
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.root.displayName ?? ""
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            color: CleanupTheme.text
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.root.path ?? ""
            font.pixelSize: 11
            elide: Text.ElideMiddle
            color: CleanupTheme.secondary
        }
    }
    SymbolButton {
        objectName: "rootAutomatic_" + (row.root.id ?? "")
        text: L10n.tr("Automatic", L10n.revision)
        help: L10n.tr("Monitor this folder automatically after a completed scan.", L10n.revision)
        prominent: row.root.automatic ?? false
        font.pixelSize: 11
        onClicked: row.automaticRequested()
    }
    SymbolButton {
        objectName: "rootMonitor_" + (row.root.id ?? "")
        readonly property bool isEnabled: row.root.monitorEnabled ?? false
        text: L10n.tr("Monitor new files", L10n.revision)
        symbol: isEnabled ? "checkmark.circle.fill" : "dot.radiowaves.left.and.right"
        prominent: isEnabled
        font.pixelSize: 11
        Accessible.description: row.root.monitorValue ?? ""
        checkable: true
        checked: isEnabled
        onClicked: {
            row.monitoringRequested(!isEnabled)
            checked = Qt.binding(() => isEnabled)
        }
    }
    SymbolButton {
        objectName: "rootComparison_" + (row.root.id ?? "")
        readonly property bool isEnabled: row.root.comparisonEnabled ?? false
        text: L10n.tr("Use for comparison", L10n.revision)
        symbol: isEnabled ? "checkmark.circle.fill" : "rectangle.on.rectangle"
        prominent: isEnabled
        font.pixelSize: 11
        Accessible.description: row.root.comparisonValue ?? ""
        checkable: true
        checked: isEnabled
        onClicked: {
            row.comparisonRequested(!isEnabled)
            checked = Qt.binding(() => isEnabled)
        }
    }
}
