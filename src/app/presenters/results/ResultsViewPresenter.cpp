/*
 * Turns the change signals of the controller, its model and the language watcher into queued,
 * merged rises of one revision number. Setting a controller rewires its signals and then those of
 * its model, and a later modelChanged rewires the model alone. The lookups at the end read the
 * controller and model afresh on each call and keep nothing.
 */
#include "app/presenters/results/ResultsViewPresenter.hpp"

#include "app/presenters/common/LanguageWatcher.hpp"
#include "core/model/video/ProtectedFolders.hpp"

namespace veradon {

ResultsViewPresenter::ResultsViewPresenter(QObject* parent) : QObject(parent) {
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &ResultsViewPresenter::scheduleRevision);
}

void ResultsViewPresenter::setController(ResultsCleanupController* controller) {
    if (controller_ == controller) return;
    // Null signal and slot drop every connection from the old controller to this object, which
    // would otherwise go on raising the revision. The language connection has another sender and
    // stays.
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller_) {
        connect(controller_, &ResultsCleanupController::presentationChanged, this, &ResultsViewPresenter::scheduleRevision);
        connect(controller_, &ResultsCleanupController::viewStateChanged, this, &ResultsViewPresenter::scheduleRevision);
        connect(controller_, &ResultsCleanupController::confirmationChanged, this, &ResultsViewPresenter::scheduleRevision);
        connect(controller_, &ResultsCleanupController::modelChanged, this, &ResultsViewPresenter::connectModel);
    }
    // Must follow the assignment, because model() reads controller_. It also runs for a null
    // controller, which detaches the old model.
    connectModel();
    emit controllerChanged();
}

void ResultsViewPresenter::connectModel() {
    if (connectedModel_ == model()) return;
    if (connectedModel_) disconnect(connectedModel_, nullptr, this, nullptr);
    connectedModel_ = model();
    if (connectedModel_) {
        // The list deduces one element type, so each signal here must have the same signature; one
        // with other parameters needs its own connect call.
        for (const auto signal : {&ScanViewModel::selectionChanged, &ScanViewModel::selectedGroupChanged,
                                  &ScanViewModel::proofFramesChanged, &ScanViewModel::groupsChanged,
                                  &ScanViewModel::settingsListsChanged, &ScanViewModel::resultStateChanged,
                                  &ScanViewModel::busyStateChanged, &ScanViewModel::isPreparingResultViewsChanged}) {
            connect(connectedModel_, signal, this, &ResultsViewPresenter::scheduleRevision);
        }
    }
    modelReplaced();
    scheduleRevision();
}

void ResultsViewPresenter::scheduleRevision() {
    // Runs on every signal, before the pending check, so data derived from the old state is
    // dropped even when a rise is already queued. Five signals in a row give five stateChanged()
    // calls and one revisionChanged.
    stateChanged();
    if (revisionPending_) return;
    revisionPending_ = true;
    // Queued, so the rise waits until control returns to the event loop. With this as context, the
    // call is discarded if the presenter is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the emit, so a change made by a slot of revisionChanged queues
            // another rise and is not lost.
            revisionPending_ = false;
            ++revision_;
            emit revisionChanged();
        },
        Qt::QueuedConnection);
}

bool ResultsViewPresenter::isProtected(const ScanViewModel& model, const VideoAsset& asset) {
    return ProtectedFolders::protects(model.protectedFolderPaths(), asset);
}

const CleanupResultsProjection& ResultsViewPresenter::projection() const {
    return controller_ ? controller_->projection() : CleanupResultsProjection::empty();
}

// Gives a pointer, not a copy, so use it at once and don't keep it across model operations. Null
// means no model or an unknown id.
const MatchGroup* ResultsViewPresenter::currentGroup(const QString& groupID) const {
    if (!model()) return nullptr;
    const std::string id = groupID.toStdString();
    for (const MatchGroup& group : *model()->groups()) {
        if (group.id == id) return &group;
    }
    return nullptr;
}

std::optional<VideoAsset> ResultsViewPresenter::currentAsset(const QString& groupID, const QString& assetID) const {
    const MatchGroup* group = currentGroup(groupID);
    if (!group) return std::nullopt;
    const std::string id = assetID.toStdString();
    for (const VideoAsset& asset : group->assets) {
        if (asset.id == id) return asset;
    }
    return std::nullopt;
}

} // namespace veradon
