import QtQuick
import QtQuick.Dialogs

// A folder panel of the application: the desktop's own where the platform theme offers one (GTK,
// the FileChooser portal), Qt's own otherwise. The shell's file dialog service sets its texts and
// answers when it is accepted or rejected.
FolderDialog {
    objectName: "folderPanel"
}
