/*
 * Feeds the inspector's QML from two sources: the model's proof frames and the results projection.
 * Each time frames change, they are stored in the shared publications and the token is kept here;
 * the grid then hands QML image URLs built from that token rather than the images themselves. The
 * detail rows are built on each read from the projection's listed copies, with selection and
 * protection taken from the model. Actions go the other way: they resolve an asset ID within the
 * inspected group and pass the result to the model.
 */
#include "app/presenters/inspector/ProofInspectorPresenter.hpp"

#include "app/presenters/common/AssetFacts.hpp"
#include "app/presenters/common/AssetRowStatus.hpp"
#include "app/presenters/common/PresenterVariants.hpp"
#include "app/presenters/inspector/ProofFrameGridContent.hpp"
#include "app/presenters/inspector/ProofFramePublications.hpp"
#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

#include <unordered_map>

namespace veradon {

using presenter_variants::text;

ProofInspectorPresenter::ProofInspectorPresenter(QObject* parent) : ResultsViewPresenter(parent) {}

ProofInspectorPresenter::~ProofInspectorPresenter() {
    // The publications live as long as the process, so the last one would keep its frames in
    // memory if it were not withdrawn here.
    if (!token_.empty()) ProofFramePublications::shared().withdraw(token_);
}

void ProofInspectorPresenter::modelReplaced() {
    if (model()) connect(model(), &ScanViewModel::proofFramesChanged, this, &ProofInspectorPresenter::publishFrames);
    // The signal reports only later changes, so the frames the new model already holds are
    // published at once. Without a model this publishes an empty list, which shows the grid as
    // loading.
    publishFrames();
}

// Swaps the old publication for a new one. After the withdrawal a URL with the old token finds no
// image, so the revision is scheduled last, once token_ names the new frames, to make the views
// read the grid again.
void ProofInspectorPresenter::publishFrames() {
    auto& publications = ProofFramePublications::shared();
    if (!token_.empty()) publications.withdraw(token_);
    token_ = publications.publish(std::make_shared<const std::vector<ProofFrame>>(
        model() ? model()->proofFrames() : std::vector<ProofFrame>()));
    scheduleRevision();
}

// Looks the group up again on every call instead of keeping a pointer. Null means no controller,
// no inspected ID, or an ID that currentGroup does not find, and the properties built on it then
// come out empty.
const MatchGroup* ProofInspectorPresenter::inspectedGroup() const {
    if (!controller()) return nullptr;
    const QString id = controller()->inspectedGroupID();
    return id.isEmpty() ? nullptr : currentGroup(id);
}

QString ProofInspectorPresenter::groupID() const {
    const MatchGroup* group = inspectedGroup();
    return group ? text(group->id) : QString();
}

std::string ProofInspectorPresenter::subtitle(const MatchGroup& group) {
    const auto count = static_cast<std::int64_t>(group.assets.size());
    return L10n::plural("%d file - %@ confidence", "%d files - %@ confidence", count,
                        {count, AppFormatters::percent(group.highestConfidence())});
}

QString ProofInspectorPresenter::headerSubtitle() const {
    const MatchGroup* group = inspectedGroup();
    return group ? text(subtitle(*group)) : QString();
}

QVariantMap ProofInspectorPresenter::frameGrid() const {
    return gridVariant(model() ? model()->proofFrames() : std::vector<ProofFrame>(), token_);
}

// Row f and cell c of the grid stand for frames[f] and its thumbnail c, because make keeps the
// input's order. The URLs work only if the token was given out for these same frames.
QVariantMap ProofInspectorPresenter::gridVariant(const std::vector<ProofFrame>& frames, const std::string& token) {
    const auto grid = ProofFrameGridContent::make(frames);
    QVariantList rows;
    for (std::size_t f = 0; f < grid.rows.size(); ++f) {
        const auto& row = grid.rows[f];
        // Copies that share a frame (the same bytes) share its address too, so the view loads and
        // keeps that image once.
        std::unordered_map<const Bitmap*, std::size_t> firstColumn;
        QVariantList cells;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const auto& cell = row.cells[c];
            const Bitmap* image = c < frames[f].thumbnails.size() ? frames[f].thumbnails[c].image.get() : nullptr;
            const std::size_t column = image ? firstColumn.emplace(image, c).first->second : c;
            const QString source = cell.hasImage ? QStringLiteral("image://proof/%1/%2/%3")
                                                       .arg(text(token))
                                                       .arg(static_cast<qulonglong>(f))
                                                       .arg(static_cast<qulonglong>(column))
                                                 : QString();
            cells.push_back(QVariantMap{{"assetId", text(cell.assetID)},
                                        {"hasImage", cell.hasImage},
                                        {"source", source},
                                        {"accessibilityLabel", text(cell.accessibilityLabel)}});
        }
        rows.push_back(QVariantMap{{"id", text(row.id)}, {"label", text(row.label)}, {"cells", cells}});
    }
    return {{"isLoading", grid.isLoading},
            {"loadingText", text(grid.loadingText)},
            {"headerNames", presenter_variants::texts(grid.headerNames)},
            {"rows", rows}};
}

QVariantList ProofInspectorPresenter::rows() const {
    const MatchGroup* group = inspectedGroup();
    const ScanViewModel* model = this->model();
    if (!group || !model) return {};
    // The rows come from the projection, not from the group's own assets, so a copy the projection
    // leaves out has no row although the subtitle still counts it.
    const auto listed = projection().assetsByGroupID.find(group->id);
    if (listed == projection().assetsByGroupID.end()) return {};
    QVariantList rows;
    for (const VideoAsset& asset : listed->second) {
        const bool isSelected = model->selectedAssetIDs().contains(asset.id);
        const bool isKeeper = group->suggestedKeepAssetID == asset.id;
        const bool isProtected = ResultsViewPresenter::isProtected(*model, asset);
        QVariantMap row{{"assetId", text(asset.id)},
                        {"isSelected", isSelected},
                        {"isKeeper", isKeeper},
                        {"isProtected", isProtected},
                        {"keepEnabled", !isKeeper}};
        presenter_variants::addFacts(row, AssetFacts::make(asset));
        presenter_variants::addStatus(row, AssetRowStatus::make(AssetRowStatus::Wording::inspector, asset, isSelected,
                                                                isKeeper, isProtected));
        rows.push_back(row);
    }
    return rows;
}

// This and the actions below look the asset up at the moment of the call, so an ID that no longer
// resolves in the inspected group does nothing.
void ProofInspectorPresenter::toggle(const QString& assetID) {
    if (const auto asset = currentAsset(groupID(), assetID)) model()->toggleAssetSelection(*asset);
}

void ProofInspectorPresenter::reveal(const QString& assetID) {
    if (const auto asset = currentAsset(groupID(), assetID)) model()->revealInFinder(asset->url);
}

void ProofInspectorPresenter::protect(const QString& assetID) {
    if (const auto asset = currentAsset(groupID(), assetID)) model()->protectFolderPath(asset->folderPath());
}

void ProofInspectorPresenter::unprotectFolder(const QString& assetID) {
    if (const auto asset = currentAsset(groupID(), assetID)) model()->unprotectFolder(asset->folderPath());
}

void ProofInspectorPresenter::makeKeeper(const QString& assetID) {
    if (const auto asset = currentAsset(groupID(), assetID)) model()->makeKeeper(*asset);
}

} // namespace veradon
