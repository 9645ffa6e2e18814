#pragma once

#include <cstddef>
#include <vector>

#include "app/models/ProjectionListModel.hpp"

namespace veradon {

// The file list of a results projection as one flat list: each shown group is a header entry
// followed by one entry per copy the projection lists for it, in the projection's order. A view over
// it makes an entry only while the entry is in view, so a group of a thousand copies costs what its
// shown copies cost. A new projection with the same entries (a selection change) only updates the
// rows; a group that comes or goes inserts or removes its own entries.
class ProjectionFileEntryListModel final : public ProjectionListModel {
    Q_OBJECT
public:
    enum Role {
        GroupIdRole = Qt::UserRole + 1,
        AssetIdRole,       // empty for a group's header
        IsHeaderRole,      // the group's header rather than one of its copies
        IsFirstGroupRole,  // the entry belongs to the list's first group
        IsLastOfGroupRole  // the group's last copy (its header when it lists none)
    };

    explicit ProjectionFileEntryListModel(QObject* parent = nullptr);

private:
    struct Entry {
        std::size_t group = 0;              // in the projection's groups
        const VideoAsset* asset = nullptr;  // none for a header
        bool isLastOfGroup = false;
    };

    QStringList identifiersOf(const CleanupResultsProjection& projection) const override;
    void projectionReplaced() override;
    // Calls `visit(group index, copy or nullptr for the header, last of its group)` for each entry.
    template <typename Visit>
    static void forEachEntry(const CleanupResultsProjection& projection, Visit visit);

    std::vector<Entry> entries_; // of the current projection
};

} // namespace veradon
