import QtQuick
import QtQuick.Controls
import veradon

// The window of an application that cannot start: it only carries the alert that says why.
ApplicationWindow {
    objectName: "startupProblemWindow"
    width: 520
    height: 320
    visible: true
    title: L10n.tr("Veradon", L10n.revision)
    color: CleanupTheme.base
}
