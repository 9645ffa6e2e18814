#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <QVariantMap>

#include "app/presenters/results/ResultsViewPresenter.hpp"

namespace veradon {

// The file list of the results screen: the controller's `fileEntries` list model gives the order,
// each shown group's header followed by the copies the projection lists for it; a header entry asks
// for its group's card, a copy's entry for its own row only, so an entry in view costs the same in a
// group of two and in a group of a thousand. Both read the selection and the focused group from the
// model, so a click shows only what the model has published.
class FileResultsPresenter : public veradon::ResultsViewPresenter { // qualified: the QML type registration resolves the base by this name
    Q_OBJECT
public:
    explicit FileResultsPresenter(QObject* parent = nullptr);

    // The header of a shown group's card: its texts and `isFocused`; empty when the projection does
    // not show the group.
    Q_INVOKABLE QVariantMap card(const QString& groupID, int revision = 0) const;
    // One copy the projection lists for a shown group: its status, selection glyph, facts and texts,
    // and `groupLabel`, the name a screen reader gives its group; empty when the projection does not
    // list it there.
    Q_INVOKABLE QVariantMap row(const QString& groupID, const QString& assetID, int revision = 0) const;
    // Whether the group is the one the proof inspector shows (its card's outline).
    Q_INVOKABLE bool isFocused(const QString& groupID, int revision = 0) const;

    Q_INVOKABLE void selectGroup(const QString& groupID);
    Q_INVOKABLE void toggleAsset(const QString& groupID, const QString& assetID);
    Q_INVOKABLE void makeKeeper(const QString& groupID, const QString& assetID);
    Q_INVOKABLE void reveal(const QString& groupID, const QString& assetID);

protected:
    void stateChanged() override { index_ = {}; }

private:
    // Where a shown group and its listed copies lie in one projection, filled in as rows ask.
    struct Index {
        const CleanupResultsProjection* of = nullptr;
        std::unordered_map<std::string, std::size_t> groups;  // position in the projection's groups
        std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> copies; // per group
    };
    const MatchGroup* shownGroup(const std::string& id) const;
    // A copy the projection lists for a shown group (after `shownGroup`, which keeps the index).
    const VideoAsset* listedCopy(const MatchGroup& group, const std::string& assetID) const;

    mutable Index index_;
};

} // namespace veradon
