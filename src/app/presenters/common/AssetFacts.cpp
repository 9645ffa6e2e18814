/*
 * Builds the display facts of one video copy, formatting its metadata and translating the labels
 * once so that views only read finished strings.
 */
#include "app/presenters/common/AssetFacts.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/EnumCodec.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

AssetFacts AssetFacts::make(const VideoAsset& asset) {
    AssetFacts facts;
    facts.displayName = asset.displayName();
    facts.folderPath = asset.folderPath();
    facts.resolution = asset.metadata.resolutionLabel();
    facts.codec = asset.metadata.codec;
    facts.duration = AppFormatters::duration(asset.metadata.duration);
    facts.sizeText = AppFormatters::fileSize(asset.metadata.fileSize);
    // The summaries and labels below reuse fields set above, so those assignments must come first.
    facts.metadataSummary = L10n::format("%@ · %@ · %@", {facts.resolution, facts.duration, facts.sizeText});
    facts.sizeAndBitrate = L10n::format("%@ · %@", {facts.sizeText, asset.metadata.bitrateLabel()});
    for (const FinderTag& tag : asset.finderTags) {
        // A tag without a colour gets an empty colour string, while its name is passed on
        // untranslated.
        facts.tags.push_back({tag.id(), tag.name, tag.color ? std::string(rawValue(*tag.color)) : std::string()});
    }
    facts.noTagsText = L10n::tr("No tags");
    // Outside a bundle these fields keep their defaults: isInBundle is false and the three texts
    // are empty.
    if (asset.bundleContext) {
        facts.isInBundle = true;
        facts.bundleName = asset.bundleContext->displayName();
        facts.bundleAccessibilityLabel = L10n::format("Media bundle %@", {facts.bundleName});
        facts.bundleRelativePath = asset.bundleContext->relativePath;
    }
    // The file or folder name is part of each label, so the texts are rebuilt whenever an asset's
    // facts are made.
    facts.revealHelp = L10n::format("Reveal %@ in Finder", {facts.displayName});
    facts.keepLabel = L10n::format("Keep %@", {facts.displayName});
    facts.protectFolderLabel = L10n::format("Protect folder %@", {facts.folderPath});
    facts.unprotectFolderLabel = L10n::format("Unprotect folder %@", {facts.folderPath});
    return facts;
}

} // namespace veradon
