#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace veradon {

// The folders of the program's own folder panel (FolderPanel.qml), as the singleton `FolderLocation`:
// what a path typed or pasted in its location field names, and where the panel goes up to.
//
// Threading: main thread only.
class FolderLocation : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FolderLocation)
    QML_SINGLETON
public:
    using QObject::QObject;
    static FolderLocation* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The path of a local folder's URL as the location field shows it; empty for any other URL.
    Q_INVOKABLE QString pathOf(const QUrl& folder) const;
    // The URL of a path; empty for an empty path.
    Q_INVOKABLE QUrl urlOf(const QString& path) const;
    // The path of the existing folder the typed text names: an absolute path, "~" or "~/…" for the
    // home folder, a file: URL, or a path relative to the folder shown; empty when it names none.
    Q_INVOKABLE QString folderAt(const QString& typed, const QUrl& shown) const;
    // The folder that holds this one; the root folder is its own.
    Q_INVOKABLE QUrl enclosingFolder(const QUrl& folder) const;
};

} // namespace veradon
