/*
 * Polls the language setting each second and signals a new revision when it changes; the layout
 * direction is worked out from the same stored setting.
 */
#include "app/presenters/common/LanguageWatcher.hpp"

#include <QCoreApplication>
#include <QLocale>

#include "core/base/AppLanguage.hpp"

#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

LanguageWatcher& LanguageWatcher::shared() {
    // The first call needs an existing application object, which becomes the parent.
    static auto* watcher = new LanguageWatcher(); // parented to the application, which deletes it
    return *watcher;
}

LanguageWatcher::LanguageWatcher() : QObject(QCoreApplication::instance()), language_(currentLanguage()) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &LanguageWatcher::check);
    timer_.start();
}

std::string LanguageWatcher::currentLanguage() {
    return SharedAppContainer::userDefaults().string("settings.language.v1").value_or("system");
}

// Reads the stored language rather than the setting, so the direction changes together with the
// revision.
bool LanguageWatcher::isRightToLeft() const {
    const auto language = parseAppLanguage(language_);
    // Without a parsed language or an identifier for it, the system locale decides the direction.
    const auto code = language ? localeIdentifier(*language) : std::nullopt;
    const QLocale locale = code ? QLocale(QString::fromUtf8(code->data(), static_cast<qsizetype>(code->size())))
                                : QLocale::system();
    return locale.textDirection() == Qt::RightToLeft;
}

void LanguageWatcher::check() {
    auto language = currentLanguage();
    if (language == language_) return;
    language_ = std::move(language);
    // Raised before the signal, so bindings that react to it read the new number.
    ++revision_;
    emit revisionChanged();
}

} // namespace veradon
