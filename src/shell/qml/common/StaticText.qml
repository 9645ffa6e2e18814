import QtQuick

// A text that a screen reader reads as well: a plain Text is not in the accessibility tree. The
// texts inside controls (a button's label) are left to the control's own name.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
