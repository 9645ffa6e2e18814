pragma Singleton
import QtQuick

// The colours of the results and cleanup views. The platform's roles come from the system palette;
// green, orange and red are fixed, with brighter variants on a dark window.
QtObject {
    id: theme

    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property bool isDark: palette.window.hslLightness < 0.5

    readonly property color base: palette.window
    readonly property color panel: palette.base
    readonly property color raised: Qt.rgba(text.r, text.g, text.b, 0.04)
    readonly property color stroke: isDark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.14)
    readonly property color cyan: palette.highlight
    readonly property color green: isDark ? "#30d158" : "#28a745"
    readonly property color yellow: orange
    readonly property color orange: isDark ? "#ff9f0a" : "#e67e00"
    readonly property color red: isDark ? "#ff453a" : "#d70015"
    readonly property color text: palette.windowText
    readonly property color secondary: Qt.rgba(text.r, text.g, text.b, 0.62)
    readonly property color muted: secondary
    // The texts and outlines of a disabled control: dimmer than `secondary`, still at least 3:1
    // against the window.
    readonly property color disabled: Qt.rgba(text.r, text.g, text.b, 0.5)

    // The translucent fill that stands in for the platform's materials (no blur in software rendering).
    readonly property color material: Qt.rgba(base.r, base.g, base.b, 0.94)

    // The review window's colours: the library side, and changed files of a folder comparison.
    readonly property color blue: isDark ? "#0a84ff" : "#0066cc"
    readonly property color purple: isDark ? "#bf5af2" : "#8944ab"

    // The colour of a theme member named by the presenters ("red", "orange", "secondary", ...).
    function named(name: string): color {
        switch (name) {
        case "red": return red
        case "orange": return orange
        case "yellow": return yellow
        case "green": return green
        case "cyan": return cyan
        case "secondary": return secondary
        case "muted": return muted
        case "blue": return blue
        case "purple": return purple
        default: return text
        }
    }

    // ---- results lists: the seven Finder tag colours by name, brighter on a dark window
    function tagColor(name: string): color {
        switch (name) {
        case "gray": return isDark ? "#98989d" : "#8e8e93"
        case "green": return isDark ? "#30d158" : "#34c759"
        case "purple": return isDark ? "#bf5af2" : "#af52de"
        case "blue": return isDark ? "#0a84ff" : "#007aff"
        case "yellow": return isDark ? "#ffd60a" : "#ffcc00"
        case "red": return isDark ? "#ff453a" : "#ff3b30"
        case "orange": return isDark ? "#ff9f0a" : "#ff9500"
        default: return "transparent"
        }
    }
}
