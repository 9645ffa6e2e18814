#pragma once

#include <memory>

#include <QStringList>

#include "app/cleanup/CleanupResultsProjection.hpp"
#include "app/models/RowListModel.hpp"

namespace veradon {

// The base of the list models over one list of a results projection (groups, folder candidates,
// bundle summaries): a new projection changes the rows by their identities, so a projection with
// the same sequence (a selection change) only updates the rows' values.
class ProjectionListModel : public RowListModel {
    Q_OBJECT
public:
    using Projection = std::shared_ptr<const CleanupResultsProjection>;

    void setProjection(Projection projection);
    // The shared empty projection, what a list shows before the first build.
    static Projection emptyProjection();

protected:
    explicit ProjectionListModel(QObject* parent);
    // The identities of the rows this model shows of the projection, in order.
    virtual QStringList identifiersOf(const CleanupResultsProjection& projection) const = 0;
    // Called once `projection()` is the new projection, before the rows that show it are announced:
    // a subclass derives what its rows read from it here.
    virtual void projectionReplaced() {}
    const CleanupResultsProjection& projection() const { return *projection_; }

private:
    Projection projection_;
};

} // namespace veradon
