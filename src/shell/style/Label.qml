import QtQuick
import QtQuick.Controls.Basic as Basic

// The Basic label, drawing its text as written unless it says otherwise. The application's views
// state the format of each label themselves; this covers the labels of Qt's own panels that take
// their controls from the style (the file and folder names of Qt's file panel). The labels inside
// the Basic controls themselves (a Dialog's title) stay Basic's.
Basic.Label {
    textFormat: Text.PlainText
}
