import QtQuick
import QtQuick.Controls.Basic as Basic

// The tooltip of every control, the attached `ToolTip.text` included: the Basic one, drawing its
// text as written. A tooltip often repeats a path or a file name, which is never markup.
Basic.ToolTip {
    id: control

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        wrapMode: Text.Wrap
        color: control.palette.toolTipText
    }
}
