/*
 * Carries text lookups from QML to L10n, converting strings and argument lists on the way. The
 * language state belongs to the shared LanguageWatcher, whose change signal is passed on so that
 * bindings are evaluated again.
 */
#include "shell/bridges/L10nBridge.hpp"

#include <vector>

#include "app/presenters/common/LanguageWatcher.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

L10nBridge::L10nBridge(QObject* parent) : QObject(parent) {
    // Signal to signal: one emission refreshes both revision and rightToLeft, which share this
    // notifier.
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &L10nBridge::revisionChanged);
}

L10nBridge* L10nBridge::create(QQmlEngine*, QJSEngine*) { return new L10nBridge(); }

int L10nBridge::revision() const { return LanguageWatcher::shared().revision(); }

bool L10nBridge::rightToLeft() const { return LanguageWatcher::shared().isRightToLeft(); }

QString L10nBridge::tr(const QString& english, int) const {
    return QString::fromStdString(L10n::tr(english.toStdString()));
}

namespace {

// Keeps the order of the arguments and sorts them into integers, reals and texts.
std::vector<L10n::Argument> argumentsOf(const QVariantList& arguments) {
    std::vector<L10n::Argument> values;
    values.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QVariant& argument : arguments) {
        switch (argument.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            // The integer types are all widened to 64 bits, so the filling code meets one integer
            // type.
            values.emplace_back(static_cast<std::int64_t>(argument.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            values.emplace_back(argument.toDouble());
            break;
        // Any other type goes in as its text; a boolean, for instance, becomes "true" or "false".
        default: values.emplace_back(argument.toString().toStdString()); break;
        }
    }
    return values;
}

} // namespace

QString L10nBridge::format(const QString& englishFormat, const QVariantList& arguments, int) const {
    const auto values = argumentsOf(arguments);
    // The format is translated before it is filled, so the lookup key is the English text with its
    // placeholders.
    return QString::fromStdString(L10n::fill(L10n::tr(englishFormat.toStdString()), values));
}

QString L10nBridge::plural(const QString& one, const QString& other, qint64 count, const QVariantList& arguments,
                           int) const {
    std::vector<L10n::Argument> values = argumentsOf(arguments);
    // With a count of 3 and an empty list the values become [3]. A list that is not empty is used
    // as given, so it must contain the count if the text shows it.
    if (values.empty()) values.emplace_back(static_cast<std::int64_t>(count));
    return QString::fromStdString(L10n::plural(one.toStdString(), other.toStdString(), count, values));
}

} // namespace veradon
