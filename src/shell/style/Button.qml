import QtQuick
import QtQuick.Controls.impl
import QtQuick.Controls.Basic as Basic
import VeradonStyle

// The Basic button, drawing its text as written. Qt's own file panel shows the folders of its path
// bar on buttons, and a folder's name is never markup. Everything else is Basic's: the content below
// is Basic's icon and text, whose text item keeps the icon layout, the colours and the mnemonic of a
// dialog's button texts ("&Open" shows "Open", "&&" shows "&"); only its format is fixed.
Basic.Button {
    id: control

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display

        icon: control.icon
        text: control.text
        font: control.font
        color: control.checked || control.highlighted ? control.palette.brightText :
               control.flat && !control.down ? (control.visualFocus ? control.palette.highlight : control.palette.windowText) : control.palette.buttonText

        // Its text item is made inside, when it first has a text, and would decide by content
        // whether the text is markup.
        TextAsWritten {}
    }
}
