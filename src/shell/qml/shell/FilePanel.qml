import QtQuick
import QtQuick.Dialogs

// A file panel of the application, to open one file or to name one to save: the desktop's own
// where the platform theme offers one, Qt's own otherwise. The shell's file dialog service sets its
// mode, texts and type filter and answers when it is accepted or rejected.
FileDialog {
    objectName: "filePanel"
}
