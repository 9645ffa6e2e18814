import QtQuick
import QtQuick.Controls.Basic as Basic

// The Basic label, drawing its text as written unless it says otherwise. The application's views
// state the format of each label themselves; this covers the labels of Qt's own panels and
// controls (the file names of Qt's file panel, a dialog's title).
Basic.Label {
    textFormat: Text.PlainText
}
