/*
 * Puts a new projection under a list model and lets the subclass's identities decide which rows
 * change.
 */
#include "app/models/ProjectionListModel.hpp"

namespace veradon {

ProjectionListModel::ProjectionListModel(QObject* parent) : RowListModel(parent), projection_(emptyProjection()) {}

ProjectionListModel::Projection ProjectionListModel::emptyProjection() {
    // The deleter does nothing, since this pointer only borrows the object.
    return Projection(&CleanupResultsProjection::empty(), [](const CleanupResultsProjection*) {});
}

void ProjectionListModel::setProjection(Projection projection) {
    applyIdentifiers(identifiersOf(*projection), [&] {
        // projectionReplaced must run after the move, because subclasses derive row data from
        // projection().
        projection_ = std::move(projection);
        projectionReplaced();
    });
}

} // namespace veradon
