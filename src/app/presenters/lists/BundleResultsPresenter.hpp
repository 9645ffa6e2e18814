#pragma once

#include <memory>

#include <QVariantMap>

#include "app/presenters/results/ResultsViewPresenter.hpp"

namespace veradon {

class ProjectionBundleListModel;

// The bundle list: one card per media bundle with at most six of its videos and the three bundle
// actions. On the results screen the bundles are the projection's (filtered by the search and
// "Selected only"); in the bundle review (`followsModelSummaries`) they are every bundle the
// model's result holds, whatever the screen's filters, with the videos the projection lists for
// each bundle.
class BundleResultsPresenter : public veradon::ResultsViewPresenter { // qualified: the QML type registration resolves the base by this name
    Q_OBJECT
    Q_PROPERTY(bool followsModelSummaries READ followsModelSummaries WRITE setFollowsModelSummaries NOTIFY sourceChanged)
    Q_PROPERTY(QObject* bundles READ bundles NOTIFY sourceChanged)
    Q_PROPERTY(bool hasBundles READ hasBundles NOTIFY revisionChanged)
public:
    explicit BundleResultsPresenter(QObject* parent = nullptr);
    ~BundleResultsPresenter() override;

    bool followsModelSummaries() const { return followsModelSummaries_; }
    void setFollowsModelSummaries(bool value);
    QObject* bundles() const;
    bool hasBundles() const;

    // The card of a shown bundle; empty when it is not shown.
    Q_INVOKABLE QVariantMap card(const QString& bundleID, int revision = 0) const;

    Q_INVOKABLE void keepBundleVideos(const QString& bundleID);
    Q_INVOKABLE void selectBundleCopies(const QString& bundleID);
    Q_INVOKABLE void selectOutsideDuplicates(const QString& bundleID);

signals:
    void sourceChanged();

protected:
    void stateChanged() override;

private:
    // The summaries shown: the model's or the projection's.
    const std::vector<BundleSummary>& summaries() const;
    std::optional<BundleSummary> shownSummary(const QString& bundleID) const;

    bool followsModelSummaries_ = false;
    ProjectionBundleListModel* ownBundles_; // the model's summaries, for the review
};

} // namespace veradon
