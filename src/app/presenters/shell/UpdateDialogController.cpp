/*
 * Keeps the dialog's content as one value built from facts that are pulled, not pushed. Both
 * constructors end in a stored facts function; refresh calls it, replaces content_ and then emits
 * changed, so the getters bound by the view read from one consistent content. Clicks go the other
 * way through trigger, which checks the name against the buttons on show and calls the manager or
 * emits closeRequested.
 */
#include "app/presenters/shell/UpdateDialogController.hpp"

#include <algorithm>

#include <QVariantMap>

#include "app/update/SoftwareUpdateManager.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

UpdateDialogController::UpdateDialogController(SoftwareUpdateManager* updates, QObject* parent)
    : QObject(parent), updates_(updates) {
    if (updates) {
        // The signals in this braced list must share one signature, or its type cannot be deduced.
        // Whichever fires, refresh reads the facts afresh, so the order of arrival does not
        // matter.
        for (auto signal : {&SoftwareUpdateManager::checkStatusChanged, &SoftwareUpdateManager::isWaitingToInstallChanged,
                            &SoftwareUpdateManager::errorMessageChanged}) {
            connect(updates, signal, this, &UpdateDialogController::refresh);
        }
    }
    facts_ = [this] {
        UpdateDialogContent::Facts facts;
        // updates_ is a QPointer and turns null when the manager is destroyed; from then on the
        // dialog shows the content made from default facts.
        if (updates_) {
            facts.status = updates_->checkStatus();
            facts.currentVersion = updates_->currentVersion();
            facts.isWaitingToInstall = updates_->isWaitingToInstall();
            facts.problem = updates_->errorMessage();
        }
        return facts;
    };
    refresh();
}

UpdateDialogController::UpdateDialogController(std::function<UpdateDialogContent::Facts()> facts, QObject* parent)
    : QObject(parent), facts_(std::move(facts)) {
    refresh();
}

void UpdateDialogController::refresh() {
    // Calling an empty std::function would throw, so default facts stand in for it.
    content_ = UpdateDialogContent::make(facts_ ? facts_() : UpdateDialogContent::Facts{});
    emit changed();
}

QString UpdateDialogController::windowTitle() const { return QString::fromStdString(L10n::tr("Software Update")); }

QString UpdateDialogController::notesTitle() const { return QString::fromStdString(L10n::tr("What's New")); }

QVariantList UpdateDialogController::buttons() const {
    QVariantList list;
    for (const auto& button : content_.buttons) {
        list.append(QVariantMap{{QStringLiteral("action"), QString::fromStdString(UpdateDialogContent::actionName(button.action))},
                                {QStringLiteral("title"), QString::fromStdString(button.title)},
                                {QStringLiteral("enabled"), button.enabled},
                                {QStringLiteral("isDefault"), button.isDefault}});
    }
    return list;
}

void UpdateDialogController::trigger(const QString& name) {
    const auto action = UpdateDialogContent::actionNamed(name.toStdString());
    if (!action) return;
    const auto shown = std::find_if(content_.buttons.begin(), content_.buttons.end(),
                                    [&](const UpdateDialogContent::Button& button) { return button.action == *action; });
    // The view may still send a name whose button the latest refresh removed or disabled; such a
    // click is dropped.
    if (shown == content_.buttons.end() || !shown->enabled) return;
    switch (*action) {
    case UpdateDialogContent::Action::cancel:
        if (updates_) updates_->cancelCheck();
        emit closeRequested();
        break;
    case UpdateDialogContent::Action::close:
    case UpdateDialogContent::Action::installOnQuit: emit closeRequested(); break;
    case UpdateDialogContent::Action::retry:
        // No closeRequested here: the dialog stays open and follows the new check through the
        // manager's signals.
        if (updates_) updates_->checkForUpdates();
        break;
    case UpdateDialogContent::Action::installAndRelaunch:
        if (updates_) updates_->installAndRelaunch();
        break;
    }
}

} // namespace veradon
