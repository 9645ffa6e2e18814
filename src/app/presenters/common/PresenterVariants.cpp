/*
 * Flattens the presenters' structs into variant maps that QML reads by key. The two add functions
 * share no keys, so both can fill the same map for one row, in either order.
 */
#include "app/presenters/common/PresenterVariants.hpp"

#include <QVariantList>

namespace veradon::presenter_variants {

// Keeps the order and any duplicates; an empty vector gives an empty list.
QStringList texts(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& value : values) list.push_back(text(value));
    return list;
}

// The keys are written out by hand, so a field added to or renamed in AssetFacts needs a matching
// change here and in the QML that reads it. Keys already in the map are overwritten.
void addFacts(QVariantMap& map, const AssetFacts& facts) {
    map.insert(QStringLiteral("displayName"), text(facts.displayName));
    map.insert(QStringLiteral("folderPath"), text(facts.folderPath));
    map.insert(QStringLiteral("resolution"), text(facts.resolution));
    map.insert(QStringLiteral("codec"), text(facts.codec));
    map.insert(QStringLiteral("duration"), text(facts.duration));
    map.insert(QStringLiteral("sizeText"), text(facts.sizeText));
    map.insert(QStringLiteral("metadataSummary"), text(facts.metadataSummary));
    map.insert(QStringLiteral("sizeAndBitrate"), text(facts.sizeAndBitrate));
    QVariantList tags;
    for (const auto& tag : facts.tags) {
        // Each tag becomes a nested map; one without a colour still has the color key, with an
        // empty string.
        tags.push_back(QVariantMap{{"id", text(tag.id)}, {"name", text(tag.name)}, {"color", text(tag.color)}});
    }
    // Inserted even when there are no tags, so QML finds an empty list rather than an undefined
    // value.
    map.insert(QStringLiteral("tags"), tags);
    map.insert(QStringLiteral("noTagsText"), text(facts.noTagsText));
    // Stays a boolean, so QML can test it directly instead of comparing bundle names with an empty
    // text.
    map.insert(QStringLiteral("isInBundle"), facts.isInBundle);
    map.insert(QStringLiteral("bundleName"), text(facts.bundleName));
    map.insert(QStringLiteral("bundleAccessibilityLabel"), text(facts.bundleAccessibilityLabel));
    map.insert(QStringLiteral("bundleRelativePath"), text(facts.bundleRelativePath));
    map.insert(QStringLiteral("revealHelp"), text(facts.revealHelp));
    map.insert(QStringLiteral("keepLabel"), text(facts.keepLabel));
    map.insert(QStringLiteral("protectFolderLabel"), text(facts.protectFolderLabel));
    map.insert(QStringLiteral("unprotectFolderLabel"), text(facts.unprotectFolderLabel));
}

// Copies the finished status without deciding anything; priorities between flags belong in
// AssetRowStatus::make.
void addStatus(QVariantMap& map, const AssetRowStatus& status) {
    map.insert(QStringLiteral("statusTitle"), text(status.statusTitle));
    map.insert(QStringLiteral("rowLabel"), text(status.rowLabel));
    map.insert(QStringLiteral("statusImage"), text(status.statusImage));
    map.insert(QStringLiteral("statusTint"), text(status.statusTint));
    map.insert(QStringLiteral("selectionHelp"), text(status.selectionHelp));
    map.insert(QStringLiteral("selectionLabel"), text(status.selectionLabel));
    map.insert(QStringLiteral("glyph"), text(status.glyph));
    map.insert(QStringLiteral("glyphTint"), text(status.glyphTint));
    map.insert(QStringLiteral("selectionEnabled"), status.selectionEnabled);
}

} // namespace veradon::presenter_variants
