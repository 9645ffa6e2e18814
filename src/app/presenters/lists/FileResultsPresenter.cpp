#include "app/presenters/lists/FileResultsPresenter.hpp"

#include "app/presenters/common/AssetFacts.hpp"
#include "app/presenters/common/AssetRowStatus.hpp"
#include "app/presenters/lists/FileGroupCardContent.hpp"
#include "app/presenters/common/PresenterVariants.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

using presenter_variants::text;

FileResultsPresenter::FileResultsPresenter(QObject* parent) : ResultsViewPresenter(parent) {}

const MatchGroup* FileResultsPresenter::shownGroup(const std::string& id) const {
    const auto& groups = projection().groups;
    if (groupIndex_.empty() && !groups.empty()) {
        groupIndex_.reserve(groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) groupIndex_.emplace(groups[i].id, i);
    }
    const auto found = groupIndex_.find(id);
    return found == groupIndex_.end() ? nullptr : &groups[found->second];
}

QVariantMap FileResultsPresenter::card(const QString& groupID, int) const {
    const std::string id = groupID.toStdString();
    const MatchGroup* group = shownGroup(id);
    const ScanViewModel* model = this->model();
    if (!group || !model) return {};
    const CleanupResultsProjection& shown = projection();
    const auto counted = shown.selectedAssetCountByGroupID.find(id);
    const std::int64_t selectedCount = counted == shown.selectedAssetCountByGroupID.end() ? 0 : counted->second;
    const auto content = FileGroupCardContent::make(*group, selectedCount);

    QVariantMap card{{"groupId", groupID},
                     {"title", text(content.title)},
                     {"matchTitle", text(content.matchTitle)},
                     {"matchIcon", text(content.matchIcon)},
                     {"matchTint", text(content.matchTint)},
                     {"recoverableLine", text(content.recoverableLine)},
                     {"compareTitle", text(content.compareTitle)},
                     {"accessibilityLabel", text(content.accessibilityLabel)},
                     {"accessibilityValue", text(content.accessibilityValue)},
                     {"accessibilityHint", text(content.accessibilityHint)},
                     {"isFocused", model->selectedGroupID() == id}};

    const auto listed = shown.assetsByGroupID.find(id);
    const std::vector<VideoAsset>& assets = listed == shown.assetsByGroupID.end() ? group->assets : listed->second;
    const std::string keepHelp = L10n::tr("Keep this copy and make the other safe copies eligible for cleanup.");
    const std::string infoHint = L10n::tr("Shows this duplicate group in the proof panel.");
    QVariantList rows;
    for (const VideoAsset& asset : assets) {
        const bool isSelected = model->selectedAssetIDs().contains(asset.id);
        const bool isKeeper = group->suggestedKeepAssetID == asset.id;
        QVariantMap row{{"assetId", text(asset.id)},
                        {"isSelected", isSelected},
                        {"isKeeper", isKeeper},
                        {"showsKeep", !isKeeper},
                        {"keepHelp", text(keepHelp)},
                        {"infoHint", text(infoHint)}};
        presenter_variants::addFacts(row, AssetFacts::make(asset));
        presenter_variants::addStatus(row, AssetRowStatus::make(AssetRowStatus::Wording::fileList, asset, isSelected,
                                                                isKeeper, isProtected(*model, asset)));
        rows.push_back(row);
    }
    card.insert(QStringLiteral("rows"), rows);
    return card;
}

void FileResultsPresenter::selectGroup(const QString& groupID) {
    if (controller()) controller()->selectGroup(groupID);
}

void FileResultsPresenter::toggleAsset(const QString& groupID, const QString& assetID) {
    if (const auto asset = currentAsset(groupID, assetID)) model()->toggleAssetSelection(*asset);
}

void FileResultsPresenter::makeKeeper(const QString& groupID, const QString& assetID) {
    if (const auto asset = currentAsset(groupID, assetID)) model()->makeKeeper(*asset);
}

void FileResultsPresenter::reveal(const QString& groupID, const QString& assetID) {
    if (const auto asset = currentAsset(groupID, assetID)) model()->revealInFinder(asset->url);
}

} // namespace veradon
