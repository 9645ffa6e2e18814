/*
 * Translates between the folder URLs the panel uses and the paths a user types. folderAt() turns
 * each accepted form of input into one path, then cleans it and checks that it is a folder.
 */
#include "shell/dialogs/FolderLocation.hpp"

#include <QDir>
#include <QFileInfo>

#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {

FolderLocation* FolderLocation::create(QQmlEngine*, QJSEngine*) { return new FolderLocation(); }

QString FolderLocation::pathOf(const QUrl& folder) const {
    return folder.isLocalFile() ? QDir::cleanPath(folder.toLocalFile()) : QString();
}

QUrl FolderLocation::urlOf(const QString& path) const { return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path); }

QString FolderLocation::folderAt(const QString& typed, const QUrl& shown) const {
    QString path = typed.trimmed();
    if (path.isEmpty()) return {};
    if (path.startsWith(QStringLiteral("file:"))) {
        const QUrl url(path);
        // A file: URL that names no local file is refused, not treated as a relative path.
        if (!url.isLocalFile()) return {};
        path = url.toLocalFile();
    } else if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) {
        path = QString::fromStdString(containerPaths::expandingTilde(path.toStdString()));
    } else if (QDir::isRelativePath(path)) {
        // With /data/photos shown, "../music" becomes /data/music once cleaned below. Without a
        // local folder shown there is nothing to resolve against.
        const QString base = pathOf(shown);
        if (base.isEmpty()) return {};
        path = QDir(base).filePath(path);
    }
    path = QDir::cleanPath(path);
    // A path to a file, or to nothing, gives an empty string.
    return QFileInfo(path).isDir() ? path : QString();
}

QUrl FolderLocation::enclosingFolder(const QUrl& folder) const {
    const QString path = pathOf(folder);
    if (path.isEmpty()) return folder;
    QDir dir(path);
    // When cdUp() fails, as it does at the root, the folder is returned unchanged.
    return dir.cdUp() ? QUrl::fromLocalFile(dir.absolutePath()) : folder;
}

} // namespace veradon
