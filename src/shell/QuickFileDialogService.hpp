#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "app/session/FileDialogService.hpp"

class QObject;
class QQmlEngine;
class QWindow;

namespace veradon::shell {

// The folder and file panels of the program, on Qt Quick Dialogs (FolderPanel.qml, FilePanel.qml):
// each request opens one panel over the window `host` names when asked (the window the user works
// in), titled with the request's message, its accept button titled with the prompt, and for files
// the request's content types as the type filter. The answer comes back through the callback once
// the panel closes; cancelling answers nothing. A panel starts in the folder the last accepted
// panel of the process was in (the home folder at first).
//
// Qt Quick's folder panel chooses one folder at a time: a request that allows several answers with
// the one chosen (every caller adds what it gets, so more folders are added by asking again).
// Creating folders is left to the panel the platform gives.
//
// Threading: main thread only.
class QuickFileDialogService final : public FileDialogService {
public:
    QuickFileDialogService(QQmlEngine& engine, std::function<QWindow*()> host);

    void chooseFolders(const FolderRequest& request, FoldersChosen done) override;
    void chooseSaveFile(const SaveFileRequest& request, FileChosen done) override;
    void chooseOpenFile(const OpenFileRequest& request, FileChosen done) override;

    // The type filter of the content types: one "<name> (<globs>)" entry per known MIME type.
    static QStringList nameFilters(const std::vector<std::string>& contentTypes);

private:
    // Makes the panel over the host window, opens it, and calls `answered` once with the panel and
    // whether it was accepted; the panel is deleted afterwards.
    void open(const QString& file, QVariantMap properties, std::function<void(QObject& panel, bool accepted)> answered);

    QPointer<QQmlEngine> engine_;
    std::function<QWindow*()> host_;
};

} // namespace veradon::shell
