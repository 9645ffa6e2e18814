#pragma once

#include <string>
#include <unordered_map>

#include <QVariantMap>

#include "app/presenters/results/ResultsViewPresenter.hpp"

namespace veradon {

// The file list of the results screen: one card per group the projection shows (the controller's
// `groups` list model gives the order), each with the copies the projection lists for it, their
// status, selection glyph and texts. A card reads the selection and the focused group from the
// model, so a click shows only what the model has published.
class FileResultsPresenter : public veradon::ResultsViewPresenter { // qualified: the QML type registration resolves the base by this name
    Q_OBJECT
public:
    explicit FileResultsPresenter(QObject* parent = nullptr);

    // The card of a shown group: header texts, `isFocused`, and `rows` (one map per listed copy);
    // empty when the projection does not show the group.
    Q_INVOKABLE QVariantMap card(const QString& groupID, int revision = 0) const;

    Q_INVOKABLE void selectGroup(const QString& groupID);
    Q_INVOKABLE void toggleAsset(const QString& groupID, const QString& assetID);
    Q_INVOKABLE void makeKeeper(const QString& groupID, const QString& assetID);
    Q_INVOKABLE void reveal(const QString& groupID, const QString& assetID);

protected:
    void stateChanged() override { groupIndex_.clear(); }

private:
    const MatchGroup* shownGroup(const std::string& id) const;

    mutable std::unordered_map<std::string, std::size_t> groupIndex_; // of the projection's groups
};

} // namespace veradon
