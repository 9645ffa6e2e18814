/*
 * Polls the language setting once a second and, when its text differs from the last one seen,
 * raises a revision number and signals it.
 */
#include "app/presenters/LanguageWatcher.hpp"

#include <QCoreApplication>

#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

LanguageWatcher& LanguageWatcher::shared() {
    // The application object must exist before the first call, as it becomes the parent.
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

void LanguageWatcher::check() {
    auto language = currentLanguage();
    if (language == language_) return;
    // The new value is stored before the signal, so one change is announced once.
    language_ = std::move(language);
    ++revision_;
    emit revisionChanged();
}

} // namespace veradon
