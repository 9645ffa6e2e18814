/*
 * Turns the help_topic tables into Qt values for a view, building them anew at each read so the
 * texts follow the current language. The selection is the only state kept; a change of it or of
 * the language emits the one signal that all properties share.
 */
#include "app/presenters/mainwindow/HelpGuideController.hpp"

#include <QStringList>

#include "app/presenters/common/LanguageWatcher.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace {
// The text is copied, so passing the temporary string that L10n::tr returns is fine; the explicit
// size spares the view a terminator.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QStringList localized(const std::vector<std::string>& texts) {
    QStringList list;
    for (const auto& text : texts) list.push_back(qs(L10n::tr(text)));
    return list;
}
} // namespace

HelpGuideController::HelpGuideController(QObject* parent) : QObject(parent) {
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &HelpGuideController::changed);
}

QVariantList HelpGuideController::topics() const {
    QVariantList list;
    for (const HelpTopic topic : help_topic::allCases) {
        list.push_back(QVariantMap{{"id", qs(help_topic::rawValue(topic))},
                                   {"title", qs(help_topic::title(topic))},
                                   {"systemImage", qs(help_topic::systemImage(topic))}});
    }
    return list;
}

QString HelpGuideController::selectedTopic() const {
    return selected_ ? qs(help_topic::rawValue(*selected_)) : QString();
}

// Unknown text gives nullopt, which clears the selection. An unchanged value returns early, so a
// two-way binding doesn't keep signalling.
void HelpGuideController::setSelectedTopic(const QString& rawValue) {
    const auto topic = help_topic::fromRawValue(rawValue.toStdString());
    if (topic == selected_) return;
    selected_ = topic;
    emit changed();
}

QString HelpGuideController::sidebarTitle() const { return qs(L10n::tr("Help")); }

QString HelpGuideController::detailTitle() const {
    return qs(selected_ ? help_topic::title(*selected_) : L10n::tr("Help"));
}

QString HelpGuideController::detailSystemImage() const {
    return selected_ ? qs(help_topic::systemImage(*selected_)) : QString();
}

QVariantList HelpGuideController::sections() const {
    QVariantList list;
    if (!selected_) return list;
    for (const auto& section : help_topic::sections(*selected_)) {
        // Sections arrive untranslated, unlike help_topic::title, so each text is looked up here.
        list.push_back(QVariantMap{{"title", qs(L10n::tr(section.title))},
                                   {"paragraphs", localized(section.paragraphs)},
                                   {"bullets", localized(section.bullets)}});
    }
    return list;
}

} // namespace veradon
