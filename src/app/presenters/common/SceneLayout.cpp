/*
 * Turns the raw language setting and the system's locale name into a locale name and a layout
 * direction, falling back to the system locale when the setting decides nothing.
 */
#include "app/presenters/common/SceneLayout.hpp"

#include <QLocale>
#include <QString>

#include "core/base/AppLanguage.hpp"

namespace veradon {

std::string SceneLayout::selectedLocale(std::string_view languageRaw, std::string_view systemLocale) {
    const auto language = parseAppLanguage(languageRaw);
    if (language) {
        if (const auto identifier = localeIdentifier(*language)) return std::string(*identifier);
    }
    return std::string(systemLocale);
}

bool SceneLayout::isRightToLeft(std::string_view languageRaw, std::string_view systemLocale) {
    const auto language = parseAppLanguage(languageRaw);
    if (language == AppLanguage::arabic) return true;
    if (language && language != AppLanguage::system) return false;
    // Only the language part counts: "ar_EG" is cut to "ar". QLocale names an unknown locale "C",
    // which is treated as English.
    QString code = QLocale(QString::fromUtf8(systemLocale.data(), static_cast<qsizetype>(systemLocale.size()))).name();
    code = code.section(QLatin1Char('_'), 0, 0);
    if (code.isEmpty() || code == QLatin1String("C")) code = QStringLiteral("en");
    return QLocale(code).textDirection() == Qt::RightToLeft;
}

} // namespace veradon
