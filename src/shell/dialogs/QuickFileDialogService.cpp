#include "shell/dialogs/QuickFileDialogService.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include "core/base/Localization.hpp"
#include "platform/log/Log.hpp"
#include "shell/dialogs/QtFilePanelAccess.hpp"
#include "shell/keyboard/OpenModals.hpp"

namespace veradon::shell {

namespace {

constexpr std::string_view kLogCategory = "Windows";
// FileDialog.fileMode
constexpr int kOpenFile = 0;
constexpr int kSaveFile = 2;

// The folder of the last accepted panel of the process.
QUrl& lastFolder() {
    static QUrl folder;
    return folder;
}

// Where the next panel starts: the folder of the last accepted panel while it is there, else the
// home folder.
QUrl startFolder() {
    if (const QUrl& last = lastFolder(); last.isLocalFile() && QFileInfo(last.toLocalFile()).isDir()) return last;
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

// Whether the desktop gives no folder panel of its own, once the first folder panel has shown it
// (Qt's platform theme stays the same while the process runs).
std::optional<bool>& desktopLacksFolderPanel() {
    static std::optional<bool> lacks;
    return lacks;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Qt Quick's own panel stands in for the desktop's: the helper that drives it is the panel's child,
// where the helpers of Qt's platform theme have no parent.
bool isQtsOwnPanel(const QObject& panel) {
    const QObjectList children = panel.children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject* child) { return child->inherits("QPlatformDialogHelper"); });
}

// Relays a panel's accepted and rejected signals (Qt Quick Dialogs and FolderPanel.qml declare them;
// they are reached by name) to one answer.
class PanelAnswer : public QObject {
    Q_OBJECT
public:
    PanelAnswer(QObject* panel, std::function<void(bool accepted)> answer) : QObject(panel), answer_(std::move(answer)) {
        connect(panel, SIGNAL(accepted()), this, SLOT(accept()));
        connect(panel, SIGNAL(rejected()), this, SLOT(reject()));
    }

private slots:
    void accept() { finish(true); }
    void reject() { finish(false); }

private:
    void finish(bool accepted) {
        if (auto answer = std::exchange(answer_, nullptr)) answer(accepted);
    }
    std::function<void(bool)> answer_;
};

// Calls `answered` once with the panel and whether it was accepted; the panel is deleted afterwards,
// and the folder it showed is where the next panel starts when it was accepted.
void whenAnswered(QObject* panel, std::function<void(QObject& panel, bool accepted)> answered) {
    new PanelAnswer(panel, [panel, answered = std::move(answered)](bool accepted) {
        const QUrl folder = panel->property("currentFolder").toUrl();
        if (accepted && folder.isLocalFile()) lastFolder() = folder;
        answered(*panel, accepted);
        panel->deleteLater();
    });
}

// The alert for an accepted answer that is no local file or folder.
void refuse(UserPrompts* prompts, const QUrl& answer, std::function<void()> then) {
    const std::string shown = answer.toDisplayString(QUrl::PreferLocalFile).toStdString();
    Log::error(kLogCategory, "A panel answered what is no local path: " + (shown.empty() ? "(nothing)" : shown));
    if (!prompts) return then();
    const std::string message =
        shown.empty() ? L10n::tr("The panel gave no location. Choose a file or folder on this computer.")
                      : L10n::format("“%@” is not a file or folder on this computer. Choose a file or folder on this computer.",
                                     {shown});
    prompts->ask({L10n::tr("This location can’t be used"), message, {L10n::tr("OK")}}, [then = std::move(then)](int) { then(); });
}

// Calls `use` with the panel and the local path of its accepted answer (the panel's property
// `property`), or `nothing` when it was cancelled or, after an alert says so, when the answer is
// no local path.
void whenAnsweredWithPath(QObject* panel, const char* property, std::shared_ptr<UserPrompts> prompts,
                          std::function<void()> nothing, std::function<void(QObject& panel, const QString& path)> use) {
    whenAnswered(panel, [property, prompts = std::move(prompts), nothing = std::move(nothing),
                         use = std::move(use)](QObject& answered, bool accepted) {
        if (!accepted) return nothing();
        const QUrl answer = answered.property(property).toUrl();
        if (const auto path = QuickFileDialogService::localPath(answer)) return use(answered, *path);
        refuse(prompts.get(), answer, nothing);
    });
}

// Asks before a save answers a file that exists where no panel asked.
void confirmReplacing(UserPrompts* prompts, const QString& file, FileDialogService::FileChosen done) {
    const QFileInfo info(file);
    const auto url = FileURL::fromPath(file.toStdString());
    if (!prompts) return done(std::nullopt);
    prompts->ask({L10n::format("“%@” already exists. Do you want to replace it?", {info.fileName().toStdString()}),
                  L10n::format("A file with the same name already exists in “%@”. Replacing it will overwrite its current contents.",
                               {info.dir().dirName().toStdString()}),
                  {L10n::tr("Replace"), L10n::tr("Cancel")}},
                 [url, done = std::move(done)](int button) { done(button == 0 ? std::optional(url) : std::nullopt); });
}

} // namespace

QuickFileDialogService::QuickFileDialogService(QQmlEngine& engine, std::function<QWindow*()> host,
                                               std::shared_ptr<UserPrompts> prompts)
    : engine_(&engine), host_(std::move(host)), prompts_(std::move(prompts)) {}

QStringList QuickFileDialogService::nameFilters(const std::vector<std::string>& contentTypes) {
    QMimeDatabase database;
    QStringList filters;
    for (const auto& type : contentTypes) {
        const QMimeType mime = database.mimeTypeForName(qs(type));
        if (mime.isValid() && !mime.globPatterns().isEmpty()) filters.append(mime.filterString());
    }
    return filters;
}

std::optional<QString> QuickFileDialogService::localPath(const QUrl& answer) {
    QString path;
    if (answer.isLocalFile()) {
        if (!answer.host().isEmpty()) return std::nullopt;
        path = answer.toLocalFile();
    } else if (answer.scheme().isEmpty() && answer.authority().isEmpty()) {
        // Qt's own file panel makes its answer as QUrl(folder + "/" + typed name): what the parser
        // took for a query or a fragment belongs to the name.
        path = answer.path(QUrl::FullyDecoded);
        if (answer.hasQuery()) path += u'?' + answer.query(QUrl::FullyDecoded);
        if (answer.hasFragment()) path += u'#' + answer.fragment(QUrl::FullyDecoded);
    }
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    return QDir::cleanPath(path);
}

QString QuickFileDialogService::withSuffix(const QString& path, const QString& suffix) {
    if (suffix.isEmpty() || QFileInfo(path).fileName().contains(u'.')) return path;
    return path + u'.' + suffix;
}

QObject* QuickFileDialogService::open(const QString& file, QVariantMap properties, bool inWindow) {
    QWindow* host = host_ ? host_() : nullptr;
    auto* quickHost = qobject_cast<QQuickWindow*>(host);
    if (!engine_ || !host || (inWindow && !quickHost)) {
        Log::error(kLogCategory, "No window to show a panel over: " + file.toStdString());
        return nullptr;
    }
    if (inWindow) {
        properties.insert(QStringLiteral("parent"), QVariant::fromValue(quickHost->contentItem()));
    } else {
        properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(host));
    }
    if (!properties.contains(QStringLiteral("currentFolder"))) properties.insert(QStringLiteral("currentFolder"), startFolder());
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qt/qml/veradon/") + file));
    QObject* panel = component.createWithInitialProperties(properties);
    if (!panel) {
        Log::error(kLogCategory, "Could not make the panel " + file.toStdString() + ": " +
                                     component.errorString().toStdString());
        return nullptr;
    }
    // The panel goes with its window.
    panel->setParent(host);
    const QPointer<QQuickItem> openedFrom = quickHost ? quickHost->activeFocusItem() : nullptr;
    QMetaObject::invokeMethod(panel, "open");
    if (!inWindow && quickHost) {
        // No key of the window acts under the panel (the desktop's own blocks the window anyway).
        OpenModals::trackPanel(*panel, *quickHost);
        // Qt's own file panel gets names for a screen reader, Return in its name field and the
        // keys until it closes.
        if (isQtsOwnPanel(*panel) && file == QStringLiteral("FilePanel.qml")) QtFilePanelAccess::attach(*panel, *quickHost, openedFrom);
    }
    return panel;
}

QObject* QuickFileDialogService::openFolderPanel(const QVariantMap& properties) {
    auto& lacks = desktopLacksFolderPanel();
    if (!lacks.value_or(false)) {
        // The control that asked for the panel, which Qt's own panel takes the focus from.
        auto* quickHost = qobject_cast<QQuickWindow*>(host_ ? host_() : nullptr);
        const QPointer<QQuickItem> asking = quickHost ? quickHost->activeFocusItem() : nullptr;
        QObject* panel = open(QStringLiteral("DesktopFolderPanel.qml"), properties, false);
        if (!panel) return nullptr;
        lacks = isQtsOwnPanel(*panel);
        if (!*lacks) return panel;
        // Closed before it is drawn: the program's own panel takes its place, and the focus goes
        // back to the control that asked first, so that the panel gives it back there on closing.
        QMetaObject::invokeMethod(panel, "close");
        delete panel;
        if (asking && !asking->hasActiveFocus()) {
            const QVariant reason = asking->property("focusReason");
            asking->forceActiveFocus(reason.isValid() ? static_cast<Qt::FocusReason>(reason.toInt()) : Qt::OtherFocusReason);
        }
    }
    return open(QStringLiteral("FolderPanel.qml"), properties, true);
}

void QuickFileDialogService::chooseFolders(const FolderRequest& request, FoldersChosen done) {
    QVariantMap properties{{QStringLiteral("title"), qs(request.message)}, {QStringLiteral("acceptLabel"), qs(request.prompt)}};
    if (request.startFolder) {
        properties.insert(QStringLiteral("currentFolder"), QUrl::fromLocalFile(qs(request.startFolder->path())));
    }
    QObject* panel = openFolderPanel(properties);
    if (!panel) return;
    whenAnsweredWithPath(panel, "selectedFolder", prompts_, [done] { done(std::nullopt); },
                         [done](QObject&, const QString& path) {
                             done(std::vector<FileURL>{FileURL::fromPath(path.toStdString(), true)});
                         });
}

void QuickFileDialogService::chooseSaveFile(const SaveFileRequest& request, FileChosen done) {
    QString suffix;
    if (!request.allowedContentTypes.empty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(qs(request.allowedContentTypes.front()));
        if (mime.isValid()) suffix = mime.preferredSuffix();
    }
    QObject* panel = open(QStringLiteral("FilePanel.qml"),
                          {{QStringLiteral("title"), qs(request.message)},
                           {QStringLiteral("acceptLabel"), qs(request.prompt)},
                           {QStringLiteral("fileMode"), kSaveFile},
                           {QStringLiteral("nameFilters"), nameFilters(request.allowedContentTypes)},
                           {QStringLiteral("defaultSuffix"), suffix},
                           // The name field's first text, in the folder the panel starts in.
                           {QStringLiteral("selectedFile"), QUrl::fromLocalFile(QDir(startFolder().toLocalFile())
                                                                                    .filePath(qs(request.defaultFileName)))}},
                          false);
    if (!panel) return;
    whenAnsweredWithPath(panel, "selectedFile", prompts_, [done] { done(std::nullopt); },
                         [prompts = prompts_, suffix, done](QObject& answered, const QString& path) {
                             const QString file = withSuffix(path, suffix);
                             // The desktop's panel asked before it answered an existing file; Qt's own never asks.
                             const bool askedByPanel = file == path && !isQtsOwnPanel(answered);
                             if (askedByPanel || !QFileInfo::exists(file)) return done(FileURL::fromPath(file.toStdString()));
                             confirmReplacing(prompts.get(), file, done);
                         });
}

void QuickFileDialogService::chooseOpenFile(const OpenFileRequest& request, FileChosen done) {
    QObject* panel = open(QStringLiteral("FilePanel.qml"),
                          {{QStringLiteral("title"), qs(request.message)},
                           {QStringLiteral("acceptLabel"), qs(request.prompt)},
                           {QStringLiteral("fileMode"), kOpenFile},
                           {QStringLiteral("nameFilters"), nameFilters(request.allowedContentTypes)}},
                          false);
    if (!panel) return;
    whenAnsweredWithPath(panel, "selectedFile", prompts_, [done] { done(std::nullopt); },
                         [done](QObject&, const QString& path) { done(FileURL::fromPath(path.toStdString())); });
}

} // namespace veradon::shell

#include "QuickFileDialogService.moc"
