/*
 * Turns folder and file requests into property maps for the QML panels and hands each panel's
 * answer back as FileURLs. The choose methods differ in the QML file, the properties they pass and
 * the property they read on acceptance. They meet in open(), which places the panel over the host
 * window, connects a PanelAnswer and then shows it. All services in the process share
 * startFolder(): each panel reads it when made, and an accepted one may replace it.
 */
#include "shell/QuickFileDialogService.hpp"

#include <memory>
#include <optional>
#include <utility>

#include <QDir>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QWindow>

#include "platform/log/Log.hpp"

namespace veradon::shell {

namespace {

constexpr std::string_view kLogCategory = "Windows";
// FileDialog.fileMode
constexpr int kOpenFile = 0;
// The value between these two is Qt's mode for opening several files, which no request here uses.
constexpr int kSaveFile = 2;

// Where the next panel starts: the folder of the last accepted panel, or the home folder.
QUrl& startFolder() {
    // Set to the home folder on the first call and kept for the life of the process; it is not
    // saved between runs.
    static QUrl folder = QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    return folder;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Relays a panel's accepted and rejected signals (Qt Quick Dialogs declares them; they are reached
// by name) to one answer.
class PanelAnswer : public QObject {
    Q_OBJECT
public:
    // Being a child of the panel, the relay is deleted with it and needs no other owner.
    PanelAnswer(QObject* panel, std::function<void(bool accepted)> answer) : QObject(panel), answer_(std::move(answer)) {
        // Connecting by name needs real slots in a Q_OBJECT class, hence the .moc include at the
        // end.
        connect(panel, SIGNAL(accepted()), this, SLOT(accept()));
        connect(panel, SIGNAL(rejected()), this, SLOT(reject()));
    }

private slots:
    void accept() { finish(true); }
    void reject() { finish(false); }

private:
    void finish(bool accepted) {
        // The callback is moved out before it runs, so a later signal finds answer_ empty and does
        // nothing. The local copy also keeps the callback alive for the length of the call.
        if (auto answer = std::exchange(answer_, nullptr)) answer(accepted);
    }
    std::function<void(bool)> answer_;
};

std::optional<FileURL> localURL(const QUrl& url, bool isDirectory) {
    // A URL that is not local, or has an empty path, gives no value, which the callers pass on
    // exactly like a cancelled panel.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
    return FileURL::fromPath(url.toLocalFile().toStdString(), isDirectory);
}

} // namespace

// The engine is held through a QPointer that turns null when the engine is destroyed. The host is
// a function, so each request asks anew for the window to use.
QuickFileDialogService::QuickFileDialogService(QQmlEngine& engine, std::function<QWindow*()> host)
    : engine_(&engine), host_(std::move(host)) {}

QStringList QuickFileDialogService::nameFilters(const std::vector<std::string>& contentTypes) {
    QMimeDatabase database;
    QStringList filters;
    for (const auto& type : contentTypes) {
        const QMimeType mime = database.mimeTypeForName(qs(type));
        // Unknown types and types without file name patterns are skipped, so the list can be
        // shorter than the request's, or empty.
        if (mime.isValid() && !mime.globPatterns().isEmpty()) filters.append(mime.filterString());
    }
    return filters;
}

void QuickFileDialogService::open(const QString& file, QVariantMap properties,
                                  std::function<void(QObject& panel, bool accepted)> answered) {
    QWindow* host = host_ ? host_() : nullptr;
    if (!engine_ || !host) {
        Log::error(kLogCategory, "No window to show a panel over: " + file.toStdString());
        return;
    }
    // These are initial properties, set while the panel is being created, so window and folder are
    // in place before it opens. An entry of the same name from the caller is replaced.
    properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(host));
    properties.insert(QStringLiteral("currentFolder"), startFolder());
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qt/qml/veradon/") + file));
    QObject* panel = component.createWithInitialProperties(properties);
    if (!panel) {
        Log::error(kLogCategory, "Could not make the panel " + file.toStdString() + ": " +
                                     component.errorString().toStdString());
        return;
    }
    // The panel goes with its window; it answers once and is deleted afterwards.
    panel->setParent(host);
    // The relay is owned by the panel through its constructor, so the result of new is not kept.
    new PanelAnswer(panel, [panel, answered = std::move(answered)](bool accepted) {
        const QUrl folder = panel->property("currentFolder").toUrl();
        // Only an accepted panel moves the start folder; cancelling after browsing elsewhere
        // leaves it as it was.
        if (accepted && folder.isLocalFile()) startFolder() = folder;
        answered(*panel, accepted);
        // This runs inside the panel's own signal, so deletion waits for the event loop; deleting
        // here would destroy the sender while it is still emitting.
        panel->deleteLater();
    });
    // Opening comes after the relay is connected, so no answer can be missed.
    QMetaObject::invokeMethod(panel, "open");
}

void QuickFileDialogService::chooseFolders(const FolderRequest& request, FoldersChosen done) {
    open(QStringLiteral("FolderPanel.qml"),
         {{QStringLiteral("title"), qs(request.message)}, {QStringLiteral("acceptLabel"), qs(request.prompt)}},
         [done = std::move(done)](QObject& panel, bool accepted) {
             // The panel is read only when accepted; the flag true marks the URL as a directory.
             const auto url = accepted ? localURL(panel.property("selectedFolder").toUrl(), true) : std::nullopt;
             if (!url) return done(std::nullopt);
             done(std::vector<FileURL>{*url});
         });
}

void QuickFileDialogService::chooseSaveFile(const SaveFileRequest& request, FileChosen done) {
    const QStringList filters = nameFilters(request.allowedContentTypes);
    QVariantMap properties{{QStringLiteral("title"), qs(request.message)},
                           {QStringLiteral("acceptLabel"), qs(request.prompt)},
                           {QStringLiteral("fileMode"), kSaveFile},
                           {QStringLiteral("nameFilters"), filters},
                           // The name field's first text, in the folder the panel starts in.
                           {QStringLiteral("selectedFile"),
                            QUrl::fromLocalFile(QDir(startFolder().toLocalFile()).filePath(qs(request.defaultFileName)))}};
    // Only the first content type supplies the suffix for names typed without one. If it were
    // text/csv, "report" would become "report.csv".
    if (!request.allowedContentTypes.empty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(qs(request.allowedContentTypes.front()));
        if (mime.isValid()) properties.insert(QStringLiteral("defaultSuffix"), mime.preferredSuffix());
    }
    open(QStringLiteral("FilePanel.qml"), properties, [done = std::move(done)](QObject& panel, bool accepted) {
        // The flag false marks the URL as a file, not a directory.
        done(accepted ? localURL(panel.property("selectedFile").toUrl(), false) : std::nullopt);
    });
}

void QuickFileDialogService::chooseOpenFile(const OpenFileRequest& request, FileChosen done) {
    open(QStringLiteral("FilePanel.qml"),
         {{QStringLiteral("title"), qs(request.message)},
          {QStringLiteral("acceptLabel"), qs(request.prompt)},
          {QStringLiteral("fileMode"), kOpenFile},
          {QStringLiteral("nameFilters"), nameFilters(request.allowedContentTypes)}},
         [done = std::move(done)](QObject& panel, bool accepted) {
             done(accepted ? localURL(panel.property("selectedFile").toUrl(), false) : std::nullopt);
         });
}

} // namespace veradon::shell

#include "QuickFileDialogService.moc"
