/*
 * Shows an alert as a popup in the host window and passes back the index of one button. `ask`
 * turns the buttons into a list for Alert.qml, makes the popup, ties an `AlertAnswer` to it and
 * opens it last. A pressed button is first recorded and then answered when the popup reports that
 * it closed, so a press and a plain dismissal end in the same slot.
 */
#include "shell/dialogs/QuickUserPrompts.hpp"

#include <optional>
#include <utility>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>

#include "platform/log/Log.hpp"

namespace veradon::shell {

namespace {

constexpr std::string_view kLogCategory = "Windows";

// Relays the alert's button and its closing to one answer, then deletes the alert.
class AlertAnswer : public QObject {
    Q_OBJECT
public:
    AlertAnswer(QObject* alert, int cancelIndex, UserPrompts::Answered answer)
        : QObject(alert), alert_(alert), cancelIndex_(cancelIndex), answer_(std::move(answer)) {
        connect(alert, SIGNAL(triggered(int)), this, SLOT(trigger(int)));
        connect(alert, SIGNAL(closed()), this, SLOT(close()));
    }

private slots:
    void trigger(int index) {
        // The answer waits for closed(): with three buttons, pressing the second answers 1, while
        // a dismissal leaves `chosen_` unset and answers `cancelIndex_`, here 2.
        chosen_ = index;
        QMetaObject::invokeMethod(alert_, "close");
    }
    void close() {
        // `answer_` is emptied before the call, so a repeated closed() signal, even one raised
        // inside the callback, finds nothing left to run.
        if (auto answer = std::exchange(answer_, nullptr)) answer(chosen_.value_or(cancelIndex_));
        // Deletion is deferred because this slot runs within the alert's own signal, and the alert
        // owns this object.
        alert_->deleteLater();
    }

private:
    QObject* alert_;
    int cancelIndex_;
    std::optional<int> chosen_;
    UserPrompts::Answered answer_;
};

} // namespace

QuickUserPrompts::QuickUserPrompts(QQmlEngine& engine, std::function<QWindow*()> host)
    : engine_(&engine), host_(std::move(host)) {}

void QuickUserPrompts::ask(const Alert& alert, Answered done) {
    auto* window = qobject_cast<QQuickWindow*>(host_ ? host_() : nullptr);
    if (!engine_ || !window || alert.buttons.empty()) {
        Log::error(kLogCategory, "No window to show the alert over: " + alert.title);
        return;
    }
    QVariantList buttons;
    const int last = static_cast<int>(alert.buttons.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        buttons.append(QVariantMap{{QStringLiteral("action"), i},
                                   {QStringLiteral("title"), QString::fromStdString(alert.buttons[static_cast<std::size_t>(i)])},
                                   {QStringLiteral("role"), i == last ? QStringLiteral("cancel") : QStringLiteral("plain")}});
    }
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qt/qml/veradon/Alert.qml")));
    QObject* popup = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())},
         {QStringLiteral("title"), QString::fromStdString(alert.title)},
         {QStringLiteral("message"), QString::fromStdString(alert.message)},
         {QStringLiteral("buttons"), buttons},
         // An alert's only button (a notice's OK, the start-up problem's Quit) answers Return.
         {QStringLiteral("defaultAction"), last == 0 ? 0 : -1}});
    if (!popup) {
        Log::error(kLogCategory, "Could not make the alert: " + component.errorString().toStdString());
        return;
    }
    popup->setObjectName(QStringLiteral("promptAlert"));
    // The "parent" property above places the popup in the scene; this QObject parent decides its
    // lifetime, so it goes with its window.
    popup->setParent(window);
    // Connected before "open" so that no signal is missed; the popup owns it.
    new AlertAnswer(popup, last, std::move(done));
    QMetaObject::invokeMethod(popup, "open");
}

} // namespace veradon::shell

#include "QuickUserPrompts.moc"
