/*
 * Serves bundle cards and their actions from one of two sources, chosen by followsModelSummaries_.
 * By default the list model is the controller's and the summaries are the projection's; in the
 * other mode the presenter fills a list model of its own from the model's summaries. Cards and
 * actions both find their bundle through summaries(), so they act on the same set the list shows.
 */
#include "app/presenters/lists/BundleResultsPresenter.hpp"

#include "app/models/ProjectionBundleListModel.hpp"
#include "app/presenters/lists/BundleCardContent.hpp"
#include "app/presenters/common/PresenterVariants.hpp"

namespace veradon {

using presenter_variants::text;

BundleResultsPresenter::BundleResultsPresenter(QObject* parent)
    : ResultsViewPresenter(parent), ownBundles_(new ProjectionBundleListModel(this)) {
    ownBundles_->setObjectName(QStringLiteral("reviewBundles"));
    // bundles() may hand out the controller's list model, so a new controller has to announce a
    // new source too.
    connect(this, &ResultsViewPresenter::controllerChanged, this, &BundleResultsPresenter::sourceChanged);
}

BundleResultsPresenter::~BundleResultsPresenter() = default;

void BundleResultsPresenter::setFollowsModelSummaries(bool value) {
    if (value == followsModelSummaries_) return;
    followsModelSummaries_ = value;
    // The own list is filled before sourceChanged is emitted, so a view that reads bundles() in
    // response finds it up to date. When the mode is switched off this call does nothing.
    stateChanged();
    emit sourceChanged();
    scheduleRevision();
}

QObject* BundleResultsPresenter::bundles() const {
    if (followsModelSummaries_) return ownBundles_;
    return controller() ? controller()->bundlesModel() : nullptr;
}

void BundleResultsPresenter::stateChanged() {
    if (!followsModelSummaries_) return;
    // The list model reads bundle summaries from a projection: one that holds the model's.
    auto shown = std::make_shared<CleanupResultsProjection>();
    if (model()) shown->bundleSummaries = model()->bundleSummaries();
    ownBundles_->setProjection(std::move(shown));
}

const std::vector<BundleSummary>& BundleResultsPresenter::summaries() const {
    // Gives the function something lasting to refer to when there is no model, since it returns a
    // reference.
    static const std::vector<BundleSummary> none;
    if (followsModelSummaries_) return model() ? model()->bundleSummaries() : none;
    return projection().bundleSummaries;
}

bool BundleResultsPresenter::hasBundles() const { return !summaries().empty(); }

// Returns a copy, so an action holds a summary that does not depend on the list it was found in.
std::optional<BundleSummary> BundleResultsPresenter::shownSummary(const QString& bundleID) const {
    const std::string id = bundleID.toStdString();
    for (const auto& summary : summaries()) {
        if (summary.id() == id) return summary;
    }
    return std::nullopt;
}

// The unnamed argument is the revision. It does not affect the result, but a QML binding that
// passes it is evaluated again when it changes.
QVariantMap BundleResultsPresenter::card(const QString& bundleID, int) const {
    const std::string id = bundleID.toStdString();
    const BundleSummary* summary = nullptr;
    for (const auto& candidate : summaries()) {
        if (candidate.id() == id) summary = &candidate;
    }
    if (!summary) return {};
    const auto listed = projection().assetsByBundleID.find(id);
    const auto card =
        BundleCardContent::make(*summary, listed == projection().assetsByBundleID.end() ? summary->assets : listed->second);
    QVariantList rows;
    for (const auto& row : card.rows) {
        rows.push_back(QVariantMap{
            {"assetId", text(row.assetID)}, {"displayName", text(row.displayName)}, {"relativePath", text(row.relativePath)}});
    }
    return {{"bundleId", text(card.bundleID)},
            {"badgeName", text(card.badgeName)},
            {"badgeAccessibilityLabel", text(card.badgeAccessibilityLabel)},
            {"videosText", text(card.videosText)},
            {"selectedText", text(card.selectedText)},
            {"rootPath", text(card.rootPath)},
            {"rows", rows},
            {"keepTitle", text(card.keepTitle)},
            {"selectOutsideTitle", text(card.selectOutsideTitle)},
            {"selectCopiesTitle", text(card.selectCopiesTitle)}};
}

// Like the two actions below, this does nothing for an ID that is not among the shown summaries.
void BundleResultsPresenter::keepBundleVideos(const QString& bundleID) {
    if (const auto summary = shownSummary(bundleID); summary && model()) model()->keepBundleVideos(*summary);
}

void BundleResultsPresenter::selectBundleCopies(const QString& bundleID) {
    if (const auto summary = shownSummary(bundleID); summary && model()) model()->selectBundleCopies(*summary);
}

void BundleResultsPresenter::selectOutsideDuplicates(const QString& bundleID) {
    if (const auto summary = shownSummary(bundleID); summary && model()) model()->selectOutsideDuplicates(*summary);
}

} // namespace veradon
