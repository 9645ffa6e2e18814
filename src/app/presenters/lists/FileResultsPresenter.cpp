/*
 * Builds the maps the duplicate list shows for a group's header and for a single copy, and passes
 * clicks on to the controller or the model. A read finds its group, then the copy, through an
 * index of positions into the current projection, filled in as entries ask and dropped on a state
 * change. The click handlers keep nothing here: they look the copy up with currentAsset and hand
 * it on, so an entry looks different only after the model's selection or focus has changed.
 */
#include "app/presenters/lists/FileResultsPresenter.hpp"

#include "app/presenters/common/AssetFacts.hpp"
#include "app/presenters/common/AssetRowStatus.hpp"
#include "app/presenters/lists/FileGroupCardContent.hpp"
#include "app/presenters/common/PresenterVariants.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

using presenter_variants::text;

FileResultsPresenter::FileResultsPresenter(QObject* parent) : ResultsViewPresenter(parent) {}

// Returns a pointer into the current projection, or null for a group it does not show. Call it
// before listedCopy: this is the place where an index made for another projection is dropped.
const MatchGroup* FileResultsPresenter::shownGroup(const std::string& id) const {
    const CleanupResultsProjection& shown = projection();
    // A list may ask for its new entries before the presenter hears of the new projection.
    if (index_.of != &shown) index_ = Index{&shown, {}, {}};
    // Filled on the first request after a reset. If an id occurred twice, emplace would keep the
    // first position.
    if (index_.groups.empty() && !shown.groups.empty()) {
        index_.groups.reserve(shown.groups.size());
        for (std::size_t i = 0; i < shown.groups.size(); ++i) index_.groups.emplace(shown.groups[i].id, i);
    }
    const auto found = index_.groups.find(id);
    return found == index_.groups.end() ? nullptr : &shown.groups[found->second];
}

// The first request for a group walks its copies once, later ones are a hash lookup: in a group of
// 1000, the first row inserts 1000 positions and the next 999 rows insert none. The positions fit
// only the projection they were taken from, hence the need for shownGroup beforehand.
const VideoAsset* FileResultsPresenter::listedCopy(const MatchGroup& group, const std::string& assetID) const {
    const std::vector<VideoAsset>& copies = projection().listedCopies(group);
    // `made` is true only when the group had no entry yet, so a group without listed copies gets
    // an empty map once and is not walked again.
    auto [positions, made] = index_.copies.try_emplace(group.id);
    if (made) {
        positions->second.reserve(copies.size());
        for (std::size_t i = 0; i < copies.size(); ++i) positions->second.emplace(copies[i].id, i);
    }
    const auto found = positions->second.find(assetID);
    return found == positions->second.end() ? nullptr : &copies[found->second];
}

// The unnamed int is the header's `revision`; its value is not read, but a QML binding that passes
// a changing number is evaluated again when it changes.
QVariantMap FileResultsPresenter::card(const QString& groupID, int) const {
    const std::string id = groupID.toStdString();
    const MatchGroup* group = shownGroup(id);
    const ScanViewModel* model = this->model();
    if (!group || !model) return {};
    const CleanupResultsProjection& shown = projection();
    // A group missing from the count map has nothing selected and counts as 0.
    const auto counted = shown.selectedAssetCountByGroupID.find(id);
    const std::int64_t selectedCount = counted == shown.selectedAssetCountByGroupID.end() ? 0 : counted->second;
    const auto content = FileGroupCardContent::make(*group, selectedCount);
    return QVariantMap{{"groupId", groupID},
                       {"title", text(content.title)},
                       {"matchTitle", text(content.matchTitle)},
                       {"matchIcon", text(content.matchIcon)},
                       {"matchTint", text(content.matchTint)},
                       {"recoverableLine", text(content.recoverableLine)},
                       {"cautionLine", text(content.cautionLine)},
                       {"compareTitle", text(content.compareTitle)},
                       {"accessibilityLabel", text(content.accessibilityLabel)},
                       {"accessibilityValue", text(content.accessibilityValue)},
                       {"accessibilityHint", text(content.accessibilityHint)},
                       {"isFocused", isFocused(groupID)}};
}

bool FileResultsPresenter::isFocused(const QString& groupID, int) const {
    const ScanViewModel* model = this->model();
    return model && model->selectedGroupID() == groupID.toStdString();
}

QVariantMap FileResultsPresenter::row(const QString& groupID, const QString& assetID, int) const {
    const std::string id = groupID.toStdString();
    const MatchGroup* group = shownGroup(id);
    const ScanViewModel* model = this->model();
    if (!group || !model) return {};
    const VideoAsset* asset = listedCopy(*group, assetID.toStdString());
    if (!asset) return {};
    // Selection comes from the model, the keeper from the projection's group.
    const bool isSelected = model->selectedAssetIDs().contains(asset->id);
    const bool isKeeper = group->suggestedKeepAssetID == asset->id;
    // The group is described with a selected count of 0 because just its label is taken from the
    // content here.
    QVariantMap row{{"assetId", assetID},
                    {"isSelected", isSelected},
                    {"isKeeper", isKeeper},
                    {"showsKeep", !isKeeper},
                    {"groupLabel", text(FileGroupCardContent::make(*group, 0).accessibilityLabel)},
                    {"keepHelp", text(L10n::tr("Keep this copy and make the other safe copies eligible for cleanup."))},
                    {"infoHint", text(L10n::tr("Shows this duplicate group in the proof panel."))}};
    presenter_variants::addFacts(row, AssetFacts::make(*asset));
    // The status gets the same two flags as the map above, so both describe one state of the copy.
    presenter_variants::addStatus(row, AssetRowStatus::make(AssetRowStatus::Wording::fileList, *asset, isSelected, isKeeper,
                                                            isProtected(*model, *asset)));
    return row;
}

void FileResultsPresenter::selectGroup(const QString& groupID) {
    if (controller()) controller()->selectGroup(groupID);
}

// If currentAsset finds no copy for these ids, the click does nothing; makeKeeper and reveal work
// the same way.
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
