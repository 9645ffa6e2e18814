#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/presenters/results/ResultsCleanupController.hpp"

namespace veradon {

// The base of the presenters of the results screen's lists, inspector and sheets: it follows one
// screen's controller (and through it the window's model) and raises `revision` once after any
// batch of changes of the projection, the selection, the focus, the proof frames, the protected
// folders or the language. QML passes `revision` to the presenter's invokables so that their
// bindings are evaluated anew. The presenters only read published state; every action calls the
// model, whose next publication is what the views then show.
//
// Threading: main thread only.
class ResultsViewPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ResultsCleanupController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit ResultsViewPresenter(QObject* parent = nullptr);

    ResultsCleanupController* controller() const { return controller_; }
    void setController(ResultsCleanupController* controller);
    int revision() const { return revision_; }

    // Whether a copy counts as protected: its folder is a protected folder or it carries the flag.
    static bool isProtected(const ScanViewModel& model, const VideoAsset& asset);

signals:
    void controllerChanged();
    void revisionChanged();

protected:
    ScanViewModel* model() const { return controller_ ? controller_->model() : nullptr; }
    // The controller's current projection (the empty one without a controller).
    const CleanupResultsProjection& projection() const;
    // The model's current group of that id, and a copy of its member of that id (a copy: the
    // model's operations may replace the groups while they run).
    const MatchGroup* currentGroup(const QString& groupID) const;
    std::optional<VideoAsset> currentAsset(const QString& groupID, const QString& assetID) const;
    // Called before `revision` rises: drop what was derived from the old state.
    virtual void stateChanged() {}
    // Called once the presenter follows another model (or none).
    virtual void modelReplaced() {}
    // Raises `revision` once the current batch of changes is over.
    void scheduleRevision();

private:
    void connectModel();

    QPointer<ResultsCleanupController> controller_;
    QPointer<ScanViewModel> connectedModel_;
    int revision_ = 0;
    bool revisionPending_ = false;
};

} // namespace veradon
