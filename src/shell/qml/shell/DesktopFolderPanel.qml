import QtQuick
import QtQuick.Dialogs

// The desktop's own folder panel, where Qt's platform theme offers one (GTK, the FileChooser portal).
// Where it offers none this opens Qt Quick's own folder panel, which the shell's file dialog service
// replaces by the program's FolderPanel. The service sets the texts and answers when it is accepted
// or rejected.
FolderDialog {
    objectName: "folderPanel"
}
