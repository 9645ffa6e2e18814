/*
 * Supplies the texts of an about panel: string values looked up in a JSON object, and credit lines
 * that are turned into variant maps for QML.
 */
#include "app/presenters/AboutPanelContent.hpp"

#include <QVariantMap>

#include "core/base/Localization.hpp"

namespace veradon {

AboutPanelContent::AboutPanelContent(Json info, QObject* parent) : QObject(parent), info_(std::move(info)) {}

// Gives the fallback when info is not an object, or the key is missing, holds a non-string or
// holds an empty string, so a caller needs no checks of its own.
std::string AboutPanelContent::bundleString(const Json& info, std::string_view key, std::string_view fallback) {
    if (info.is_object()) {
        const auto found = info.find(std::string(key));
        if (found != info.end() && found->is_string() && !found->get<std::string>().empty()) {
            return found->get<std::string>();
        }
    }
    return std::string(fallback);
}

std::vector<AboutPanelContent::Line> AboutPanelContent::credits() {
    // Entries with empty text act as blank lines between the blocks, so their order is the layout.
    return {
        {"", std::nullopt},
        {L10n::tr("Same content, different files."), std::nullopt},
        {"", std::nullopt},
        {L10n::tr(kCompanyName), std::nullopt},
        {L10n::tr(kWebDomain), std::string(kWebsiteURL)},
        {L10n::tr(kDeveloperCredit), std::nullopt},
        {"", std::nullopt},
        {L10n::tr("Scans selected folders locally. Metadata, hashes, thumbnails, and proof frames stay on this Mac."),
         std::nullopt},
    };
}

QVariantList AboutPanelContent::creditLines(int) const {
    QVariantList lines;
    for (const auto& line : credits()) {
        // A line without a link gets an empty string, so both keys exist in each map.
        lines.append(QVariantMap{{QStringLiteral("text"), QString::fromStdString(line.text)},
                                 {QStringLiteral("link"), QString::fromStdString(line.link.value_or(""))}});
    }
    return lines;
}

} // namespace veradon
