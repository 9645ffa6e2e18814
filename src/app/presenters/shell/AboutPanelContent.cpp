/*
 * Supplies the About panel's texts from an information dictionary, with a built-in fallback for
 * each value that is absent, empty or not a string. The credits are assembled as plain lines first
 * and converted for QML afterwards.
 */
#include "app/presenters/shell/AboutPanelContent.hpp"

#include <QVariantMap>

#include "core/base/Localization.hpp"

namespace veradon {

AboutPanelContent::AboutPanelContent(Json info, QObject* parent) : QObject(parent), info_(std::move(info)) {}

std::string AboutPanelContent::bundleString(const Json& info, std::string_view key, std::string_view fallback) {
    if (info.is_object()) {
        const auto found = info.find(std::string(key));
        // The end test must come first, since the iterator may not be dereferenced otherwise. An
        // empty string counts as absent.
        if (found != info.end() && found->is_string() && !found->get<std::string>().empty()) {
            return found->get<std::string>();
        }
    }
    return std::string(fallback);
}

std::vector<AboutPanelContent::Line> AboutPanelContent::credits(std::string_view websiteURL) {
    std::vector<Line> lines{
        {"", std::nullopt},
        {L10n::tr("Same content, different files."), std::nullopt},
        {"", std::nullopt},
        {L10n::tr(kCompanyName), std::nullopt},
    };
    if (!websiteURL.empty()) {
        std::string_view shown = websiteURL;
        // Three is the length of "://". Trailing slashes are dropped from the shown text too, but
        // the link keeps the address unchanged.
        if (const auto scheme = shown.find("://"); scheme != std::string_view::npos) shown.remove_prefix(scheme + 3);
        while (shown.size() > 1 && shown.back() == '/') shown.remove_suffix(1);
        lines.push_back({std::string(shown), std::string(websiteURL)});
    }
    lines.push_back({L10n::tr(kDeveloperCredit), std::nullopt});
    lines.push_back({"", std::nullopt});
    lines.push_back(
        {L10n::tr("Scans selected folders locally. Metadata, hashes, thumbnails, and proof frames stay on this Mac."),
         std::nullopt});
    return lines;
}

// The argument is not read. A QML binding that passes a changing value is evaluated again, which
// looks the lines up in the new language.
QVariantList AboutPanelContent::creditLines(int) const {
    QVariantList lines;
    for (const auto& line : credits(websiteURL())) {
        lines.append(QVariantMap{{QStringLiteral("text"), QString::fromStdString(line.text)},
                                 {QStringLiteral("link"), QString::fromStdString(line.link.value_or(""))}});
    }
    return lines;
}

} // namespace veradon
