/*
 * Flattens the groups of a projection and their listed copies into one list of entries.
 * forEachEntry alone sets the order, and both identifiersOf and projectionReplaced use it, so
 * identifier and entry at the same position describe the same row.
 */
#include "app/models/ProjectionFileEntryListModel.hpp"

namespace veradon {

ProjectionFileEntryListModel::ProjectionFileEntryListModel(QObject* parent) : ProjectionListModel(parent) {
    const auto groupID = [this](const Entry& entry) {
        return QString::fromStdString(projection().groups[entry.group].id);
    };
    setRoleTable<Entry>([this](int row) -> const Entry& { return entries_[static_cast<std::size_t>(row)]; },
                        {{GroupIdRole, "groupId", groupID},
                         {AssetIdRole, "assetId",
                          [](const Entry& entry) { return entry.asset ? QString::fromStdString(entry.asset->id) : QString(); }},
                         {IsHeaderRole, "isHeader", [](const Entry& entry) { return entry.asset == nullptr; }},
                         {IsFirstGroupRole, "isFirstGroup", [](const Entry& entry) { return entry.group == 0; }},
                         {IsLastOfGroupRole, "isLastOfGroup", [](const Entry& entry) { return entry.isLastOfGroup; }}});
}

// A group with copies a and b gives three visits: header (false), a (false), b (true). A group
// without copies gives only its header, marked as last.
template <typename Visit>
void ProjectionFileEntryListModel::forEachEntry(const CleanupResultsProjection& projection, Visit visit) {
    for (std::size_t g = 0; g < projection.groups.size(); ++g) {
        const MatchGroup& group = projection.groups[g];
        // Has to stay a reference: the addresses of its elements are kept in entries_ after this
        // function returns.
        const std::vector<VideoAsset>& copies = projection.listedCopies(group);
        visit(g, nullptr, copies.empty());
        for (std::size_t c = 0; c < copies.size(); ++c) visit(g, &copies[c], c + 1 == copies.size());
    }
}

QStringList ProjectionFileEntryListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    QStringList identifiers;
    forEachEntry(projection, [&](std::size_t g, const VideoAsset* asset, bool) {
        const std::string& group = projection.groups[g].id;
        // The group is part of a copy's identifier, so an asset listed in two groups still gives
        // two distinct rows: copy a of group g is "g", a line break, "a".
        identifiers.push_back(QString::fromStdString(asset ? group + '\n' + asset->id : group));
    });
    return identifiers;
}

// Entries hold indexes and pointers into the projection, so they are all rebuilt when it is
// replaced, even if the rows look the same.
void ProjectionFileEntryListModel::projectionReplaced() {
    entries_.clear();
    forEachEntry(projection(), [&](std::size_t g, const VideoAsset* asset, bool last) { entries_.push_back(Entry{g, asset, last}); });
}

} // namespace veradon
