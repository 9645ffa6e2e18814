#include "shell/windows/StartupProblemWindow.hpp"

#include <utility>

#include <QQmlComponent>
#include <QQmlEngine>

#include "core/base/Localization.hpp"
#include "platform/log/Log.hpp"
#include "shell/dialogs/QuickUserPrompts.hpp"

namespace veradon::shell {

StartupProblemWindow::StartupProblemWindow(QQmlEngine& engine, const StartupProblem& problem,
                                           std::function<void()> ended)
    : ended_(std::move(ended)) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/StartupProblemWindow.qml")));
    window_ = qobject_cast<QQuickWindow*>(component.create());
    if (!window_) {
        // Nothing to show it in: the log line the caller wrote is all the user gets.
        Log::error("Windows", "Could not make the start-up window: " + component.errorString().toStdString());
        QMetaObject::invokeMethod(this, [this] { end(); }, Qt::QueuedConnection);
        return;
    }
    // Closed from its title bar: the same as Quit.
    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) end();
    });
    prompts_ = std::make_unique<QuickUserPrompts>(engine, [this] { return window_.data(); });
    prompts_->ask({problem.title, problem.message, {L10n::tr("Quit")}}, [this](int) { end(); });
}

StartupProblemWindow::~StartupProblemWindow() { delete window_.data(); }

void StartupProblemWindow::end() {
    if (auto ended = std::exchange(ended_, nullptr)) ended();
}

} // namespace veradon::shell
