#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "app/session/FileDialogService.hpp"
#include "app/session/UserPrompts.hpp"

class QObject;
class QQmlEngine;
class QWindow;

namespace veradon::shell {

// The folder and file panels of the program: each request opens one panel over the window `host`
// names when asked (the window the user works in), titled with the request's message, its accept
// button titled with the prompt, and for files the request's content types as the type filter. The
// answer comes back through the callback once the panel closes; cancelling answers nothing. A panel
// starts in the folder the last accepted panel of the process was in while that folder is there,
// else in the home folder.
//
// File panels are Qt Quick Dialogs (FilePanel.qml): the desktop's own where Qt's platform theme
// offers one, Qt's own otherwise. Folder panels are the desktop's own (DesktopFolderPanel.qml) where
// the theme offers one; otherwise the program's own FolderPanel.qml, since Qt Quick's own folder
// panel answers the first subfolder of a folder just opened and cannot take a typed path. Which one
// the desktop gives is learnt from the first folder panel of the process.
//
// An accepted answer is a file: URL or, from Qt's own file panel, a scheme-less absolute path (the
// name typed there, unencoded). A save answer without a suffix gets the panel's default suffix; when
// the file so named exists and no panel confirmed replacing it, an alert asks first. An answer that
// is no local path is said in an alert and then answers nothing.
//
// A folder panel chooses one folder at a time: a request that allows several answers with the one
// chosen (every caller adds what it gets, so more folders are added by asking again). Creating
// folders is left to the desktop's panel.
//
// Threading: main thread only.
class QuickFileDialogService final : public FileDialogService {
public:
    QuickFileDialogService(QQmlEngine& engine, std::function<QWindow*()> host, std::shared_ptr<UserPrompts> prompts);

    void chooseFolders(const FolderRequest& request, FoldersChosen done) override;
    void chooseSaveFile(const SaveFileRequest& request, FileChosen done) override;
    void chooseOpenFile(const OpenFileRequest& request, FileChosen done) override;

    // The type filter of the content types: one "<name> (<globs>)" entry per known MIME type.
    static QStringList nameFilters(const std::vector<std::string>& contentTypes);
    // The local path a panel's answer names: a file: URL's path, or a scheme-less absolute path with
    // whatever Qt's URL parsing split off as query or fragment ("Trip #2"); nothing for any other
    // URL. Cleaned ("a/../b" is "b").
    static std::optional<QString> localPath(const QUrl& answer);
    // The path with ".<suffix>" added when its file name has no suffix (and the suffix is not empty).
    static QString withSuffix(const QString& path, const QString& suffix);

private:
    // Makes the panel over the host window and opens it: a Qt Quick Dialog (`inWindow` false) or a
    // popup drawn in the window. It shows the folder `properties` give as "currentFolder", else the
    // usual first folder. Nothing when it cannot be made.
    QObject* open(const QString& file, QVariantMap properties, bool inWindow);
    // The folder panel the desktop gives, or the program's own where it gives none.
    QObject* openFolderPanel(const QVariantMap& properties);

    QPointer<QQmlEngine> engine_;
    std::function<QWindow*()> host_;
    std::shared_ptr<UserPrompts> prompts_;
};

} // namespace veradon::shell
