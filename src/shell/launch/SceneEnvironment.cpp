/*
 * Answers QML's questions on layout direction, locale and reduced motion afresh at each call, with
 * SceneLayout deciding the first two from the stored language and the system's locale name.
 */
#include "shell/launch/SceneEnvironment.hpp"

#include <QLocale>

#include "app/presenters/common/ReducedMotion.hpp"
#include "app/presenters/common/SceneLayout.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

namespace {
// With no stored choice the answer is "system", never an empty optional.
std::string storedLanguage() {
    return SharedAppContainer::userDefaults().string(settingsKeys::language).value_or("system");
}
} // namespace

SceneEnvironment* SceneEnvironment::create(QQmlEngine*, QJSEngine*) { return new SceneEnvironment(); }

// The argument plays no part in the result.
bool SceneEnvironment::isRightToLeft(int) const {
    return SceneLayout::isRightToLeft(storedLanguage(), QLocale::system().name().toStdString());
}

bool SceneEnvironment::reduceMotion() const { return reduced_motion::isOn(); }

QString SceneEnvironment::localeName(int) const {
    return QString::fromStdString(SceneLayout::selectedLocale(storedLanguage(), QLocale::system().name().toStdString()));
}

} // namespace veradon
