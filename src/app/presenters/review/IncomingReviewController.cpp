/*
 * Turns the model's groups of incoming duplicates into the rows and cards of the review window and
 * passes the user's choices back to the model. Groups from the model go through the search text
 * into groups_, and the getters resolve selection_ against groups_. Typed text is filtered at
 * once, while changes in the model are filtered on a worker and posted back, with
 * filterGeneration_ deciding which result may still be shown. A Trash request waits in
 * pendingTrash_ until it is confirmed, and a folder comparison returns through a callback that
 * opens a child FolderComparisonController.
 */
#include "app/presenters/review/IncomingReviewController.hpp"

#include <algorithm>
#include <utility>

#include "app/presenters/review/IncomingReviewTexts.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {
namespace {

namespace texts = incoming_review_texts;

QString q(const std::string& text) { return QString::fromStdString(text); }

// One shared empty list, created at the first call. It stands in while there is no model, so
// groups_ can be dereferenced without a null test.
const std::shared_ptr<const std::vector<IncomingDirectoryGroup>>& noGroups() {
    static const auto none = std::make_shared<const std::vector<IncomingDirectoryGroup>>();
    return none;
}

// Lets go of the last hold on filtered groups on a thread of its own: thousands of events take longer
// to free than a frame lasts.
void release(std::shared_ptr<const std::vector<IncomingDirectoryGroup>> groups) {
    // The parameter is taken by value, so a count of 1 means that this is the last hold and the
    // thread frees the events. With a blank search text source_ may share the same list: the count
    // is then 2 and leaving this function just lowers it. A null pointer counts 0 and is not
    // dereferenced.
    if (groups.use_count() == 1 && !groups->empty()) BackgroundActivity::start([spent = std::move(groups)] {});
}

// One file card of the detail column.
QVariantMap card(const IncomingDuplicateEvent& event, const VideoAsset& asset, bool isNewFile) {
    const bool keep = IncomingDuplicatePolicy::recommendsKeeping(event, asset);
    const bool trash = IncomingDuplicatePolicy::recommendsTrashing(event, asset);
    const auto& m = asset.metadata;
    // The first text needs both conditions, so a matched file gets the second one even when the
    // policy does not recommend keeping it.
    const std::string guidance = isNewFile && !keep ? "If you do not need this copy, move only this file to Trash."
                                                    : "Keep this file if it is the copy you trust.";
    // allowsTrash repeats the policy's answer, so a card offers the Trash only for a file that is
    // recommended for it.
    return QVariantMap{
        {"assetID", q(asset.id)},
        {"roleImage", isNewFile ? QStringLiteral("plus.square.fill") : QStringLiteral("checkmark.rectangle.stack.fill")},
        {"tint", isNewFile ? QStringLiteral("orange") : QStringLiteral("blue")},
        {"headline", q(L10n::tr(isNewFile ? "New file found" : "Already on your Mac"))},
        {"name", q(asset.displayName())},
        {"guidance", q(L10n::tr(guidance))},
        {"folder", q(asset.folderPath())},
        {"isRecommendedKeep", keep},
        {"isRecommendedTrash", trash},
        {"allowsTrash", trash},
        {"revealTitle", q(L10n::tr(isNewFile ? "Show new file" : "Show existing file"))},
        {"revealAccessibleName", q(L10n::format("Show %@ in Finder", {asset.displayName()}))},
        {"trashTitle", q(L10n::tr(isNewFile ? "Move new file to Trash" : "Move existing file to Trash"))},
        {"resolution", q(m.resolutionLabel())},
        {"bitrate", q(m.bitrateLabel())},
        {"size", q(AppFormatters::fileSize(m.fileSize))},
        {"duration", q(AppFormatters::duration(m.duration))},
        {"codec", q(m.codec)},
    };
}

} // namespace

IncomingReviewController::IncomingReviewController(QObject* parent)
    : QObject(parent), groups_(noGroups()), main_(QtMainExecutor::make(this)) {}

// A filtering that ends later is dropped with its result.
IncomingReviewController::~IncomingReviewController() { main_->detach(); }

void IncomingReviewController::setViewModel(ScanViewModel* model) {
    if (model_ == model) return;
    // Cuts every connection from the old model to this object. Otherwise its later signals would
    // still start a filtering here.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &ScanViewModel::incomingStateChanged, this, &IncomingReviewController::onIncomingStateChanged);
        connect(model_, &ScanViewModel::errorChanged, this, &IncomingReviewController::errorAlertChanged);
        // Remembered so that the next incomingStateChanged can tell new events from a mere change
        // of counts or status.
        eventsRevision_ = model_->incomingEventsRevision();
    }
    // Filters on the calling thread, so groups_ already belongs to the new model when the
    // selection is repaired and the views read again.
    rebuild();
    // The repair on the next line also meets a request left over from an earlier filtering.
    repairAfterFiltering_ = false;
    selection_.repair(*groups_);
    emit viewModelChanged();
    emit contentChanged();
    emit errorAlertChanged();
}

void IncomingReviewController::setSearchText(const QString& text) {
    if (searchText_ == text) return;
    searchText_ = text;
    // Typing does not repair the stored identifiers: the look-ups fall back to the first shown folder.
    // Only events that changed while a filtering ran, which this one replaces, repair them.
    rebuild();
    if (std::exchange(repairAfterFiltering_, false)) selection_.repair(*groups_);
    emit searchTextChanged();
    emit contentChanged();
}

// The new groups are in place before the old ones are let go, so groups_ is never empty-handed in
// between.
void IncomingReviewController::show(Groups groups) { release(std::exchange(groups_, std::move(groups))); }

void IncomingReviewController::rebuild() {
    ++filterGeneration_; // a filtering under way was for other groups or another text
    filtering_ = false;
    // Kept unfiltered, both as the input of the filter and as the mark by which
    // onIncomingStateChanged recognises a list it already has.
    source_ = model_ ? model_->incomingDirectoryGroups() : noGroups();
    // A text of spaces alone counts as no search and shares the source list without copying it.
    // Any other text goes to the filter untrimmed.
    if (searchText_.trimmed().isEmpty()) {
        show(source_);
        return;
    }
    show(std::make_shared<const std::vector<IncomingDirectoryGroup>>(
        IncomingReviewSelection::filtered(*source_, searchText_.toStdString())));
}

void IncomingReviewController::onIncomingStateChanged() {
    if (!model_) return;
    // The queue counts or the agent's status changed, or a read found the same events: the window
    // shows what it showed.
    const bool eventsChanged = model_->incomingEventsRevision() != eventsRevision_;
    // This compares shared pointers, so it asks whether the model still hands out the same list
    // and does not look at the events. A new list under an unchanged revision is filtered again,
    // but does not ask for a repair.
    if (!eventsChanged && model_->incomingDirectoryGroups() == source_) return;
    eventsRevision_ = model_->incomingEventsRevision();
    // Set here and cleared when a repair takes place, so the request survives if a newer filtering
    // replaces this one.
    if (eventsChanged) repairAfterFiltering_ = true;
    source_ = model_->incomingDirectoryGroups();
    const std::uint64_t generation = ++filterGeneration_;
    if (searchText_.trimmed().isEmpty()) {
        // There is nothing to compute, so the list lands within this call. It carries the
        // generation just made and is therefore accepted.
        applyFiltered(generation, source_);
        return;
    }
    filtering_ = true;
    // The job holds its own copy of the text and a share of the source, so the worker reads no
    // member of this object. `this` is used just in the posted function, which the detach in the
    // destructor keeps from running later.
    filterWorker_.submit([this, generation, source = source_, text = searchText_.toStdString(), main = main_] {
        auto filtered =
            std::make_shared<const std::vector<IncomingDirectoryGroup>>(IncomingReviewSelection::filtered(*source, text));
        main->post([this, generation, filtered = std::move(filtered)]() mutable { applyFiltered(generation, std::move(filtered)); });
    });
}

void IncomingReviewController::applyFiltered(std::uint64_t generation, Groups filtered) {
    // Drops a result that was overtaken. If generation 4 is being filtered when the user types,
    // rebuild raises the counter to 5, and the result that arrives with 4 is released without
    // being shown.
    if (generation != filterGeneration_) {
        release(std::move(filtered));
        return;
    }
    filtering_ = false;
    show(std::move(filtered));
    // Has to follow show(), because the repair checks the stored identifiers against groups_.
    if (std::exchange(repairAfterFiltering_, false)) selection_.repair(*groups_);
    emit contentChanged();
}

QVariantList IncomingReviewController::directoryRows() const {
    QVariantList rows;
    rows.reserve(static_cast<qsizetype>(groups_->size()));
    for (const auto& group : *groups_) {
        rows.append(QVariantMap{{"id", q(group.id())},
                                {"name", q(group.displayName())},
                                {"detail", q(texts::directoryRowDetail(group))}});
    }
    return rows;
}

// The stored folder may be filtered out by the search, and then no row is marked. The event list
// may still show a folder, since the selection falls back to the first one.
QString IncomingReviewController::selectedDirectoryID() const {
    const auto& id = selection_.directoryID;
    const bool shown = id && std::any_of(groups_->begin(), groups_->end(), [&](const auto& g) { return g.id() == *id; });
    return shown ? q(*id) : QString();
}

QString IncomingReviewController::eventSectionTitle() const {
    const auto* group = selection_.selectedDirectory(*groups_);
    return group ? q(group->displayName()) : QString();
}

QVariantList IncomingReviewController::eventRows() const {
    QVariantList rows;
    const auto* group = selection_.selectedDirectory(*groups_);
    if (!group) return rows;
    for (const auto& event : group->events) {
        rows.append(QVariantMap{
            {"id", q(event.id)},
            {"name", q(event.newAsset.displayName())},
            {"detail", q(texts::eventRowDetail(event))},
            {"unread", event.reviewState == IncomingReviewState::unread},
            {"recommendsTrashingNewFile", IncomingDuplicatePolicy::recommendsTrashing(event, event.newAsset)}});
    }
    return rows;
}

// The pointer carries no ownership and must be used before groups_ can be replaced. Code that
// needs the event later, such as the callback in compareFolders, takes a copy.
const IncomingDuplicateEvent* IncomingReviewController::shownEvent() const { return selection_.selectedEvent(*groups_); }

QString IncomingReviewController::selectedEventID() const {
    const auto* event = shownEvent();
    return event ? q(event->id) : QString();
}

bool IncomingReviewController::hasSelectedEvent() const { return shownEvent() != nullptr; }

// Gives an empty map when no event is shown. The matched cards keep the order of the event's
// matched assets, so firstMatchedID names the first of them.
QVariantMap IncomingReviewController::detail() const {
    const auto* event = shownEvent();
    if (!event) return {};
    QVariantList matched;
    for (const auto& asset : event->matchedAssets) matched.append(card(*event, asset, false));
    const bool hasTrash = !IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(*event).empty();
    return QVariantMap{
        {"eventID", q(event->id)},
        {"newCard", card(*event, event->newAsset, true)},
        {"matchedCards", matched},
        {"showsTrashRecommended", hasTrash},
        {"trashRecommendedTitle", hasTrash ? q(texts::recommendedTrashButtonTitle(*event)) : QString()},
        {"firstMatchedID", event->matchedAssets.empty() ? QString() : q(event->matchedAssets.front().id)},
    };
}

bool IncomingReviewController::canTrashDirectory() const {
    const auto* group = selection_.selectedDirectory(*groups_);
    return group && !IncomingDuplicatePolicy::recommendedNewTrashAssets(*group).empty();
}

QString IncomingReviewController::pendingTrashTitle() const { return pendingTrash_ ? q(pendingTrash_->title()) : QString(); }

QString IncomingReviewController::pendingTrashMessage() const {
    return pendingTrash_ ? q(pendingTrash_->message()) : QString();
}

void IncomingReviewController::refresh() {
    // Called before the test of filtering_, because a change signalled during the refresh can
    // start a filtering.
    if (model_) model_->refreshIncomingState();
    // The shown groups follow the model's as they change; a filtering under way repairs when it lands.
    if (filtering_) {
        // A repair now would check the selection against groups that are about to be replaced, so
        // it is left to applyFiltered.
        repairAfterFiltering_ = true;
        return;
    }
    selection_.repair(*groups_);
    emit contentChanged();
}

void IncomingReviewController::chooseDirectory(const QString& id) {
    selection_.chooseDirectory(*groups_, id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
    emit contentChanged();
}

void IncomingReviewController::chooseEvent(const QString& id) {
    // Stored without a check. Whether the identifier names a shown event is settled when
    // selectedEvent looks it up.
    selection_.eventID = id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString());
    emit contentChanged();
}

void IncomingReviewController::setPendingTrash(std::optional<IncomingTrashAction> action) {
    pendingTrash_ = std::move(action);
    emit pendingTrashChanged();
}

void IncomingReviewController::requestTrashDirectory() {
    // Also guards the next line: a true answer means that a directory was found, so the pointer
    // can be dereferenced.
    if (!canTrashDirectory()) return;
    setPendingTrash(IncomingTrashAction::directoryRecommendedNewFiles(*selection_.selectedDirectory(*groups_)));
}

void IncomingReviewController::requestTrashRecommended() {
    if (const auto* event = shownEvent()) setPendingTrash(IncomingTrashAction::recommended(*event));
}

// Returns a copy, which stays valid when groups_ changes. An identifier that belongs to another
// event gives nothing.
std::optional<VideoAsset> IncomingReviewController::assetOfShownEvent(const std::string& id) const {
    const auto* event = shownEvent();
    if (!event) return std::nullopt;
    for (const auto& asset : event->allAssets()) {
        if (asset.id == id) return asset;
    }
    return std::nullopt;
}

// Searches the whole selected directory and not just the selected event, since a row's own buttons
// can be used without selecting the row first.
const IncomingDuplicateEvent* IncomingReviewController::eventNamed(const std::string& id) const {
    const auto* group = selection_.selectedDirectory(*groups_);
    if (!group) return nullptr;
    const auto found = std::find_if(group->events.begin(), group->events.end(), [&](const auto& e) { return e.id == id; });
    return found == group->events.end() ? nullptr : &*found;
}

void IncomingReviewController::requestTrashAsset(const QString& assetID) {
    if (const auto asset = assetOfShownEvent(assetID.toStdString())) {
        // An asset was found, so there is a shown event to dereference.
        setPendingTrash(IncomingTrashAction::forAsset(*asset, *shownEvent()));
    }
}

void IncomingReviewController::requestTrashNewFile(const QString& eventID) {
    const auto* event = eventNamed(eventID.toStdString());
    // The policy is asked again although the row carried its answer, because the event may have
    // changed since the row was built.
    if (event && IncomingDuplicatePolicy::recommendsTrashing(*event, event->newAsset)) {
        setPendingTrash(IncomingTrashAction::forAsset(event->newAsset, *event));
    }
}

void IncomingReviewController::confirmTrash() {
    if (!pendingTrash_) return;
    // Copied before the request is cleared, as clearing destroys the stored action. The
    // confirmation is thus closed before the model starts work.
    const IncomingTrashAction action = *pendingTrash_;
    setPendingTrash(std::nullopt);
    runTrashAction(action);
}

void IncomingReviewController::cancelTrash() {
    if (pendingTrash_) setPendingTrash(std::nullopt);
}

void IncomingReviewController::runTrashAction(const IncomingTrashAction& action) {
    if (model_) {
        switch (action.kind) {
        case IncomingTrashAction::Kind::recommended: model_->moveRecommendedIncomingDuplicatesToTrash(action.event); break;
        case IncomingTrashAction::Kind::asset: model_->moveIncomingAssetToTrash(action.asset, action.event); break;
        case IncomingTrashAction::Kind::directoryRecommendedNewFiles:
            model_->moveIncomingNewAssetsToTrash(action.group.events);
            break;
        }
    }
    // Checks against the groups shown now. A change that the model reports later comes in through
    // onIncomingStateChanged.
    selection_.repair(*groups_);
    emit contentChanged();
}

void IncomingReviewController::revealAsset(const QString& assetID) {
    if (const auto asset = assetOfShownEvent(assetID.toStdString()); asset && model_) model_->revealIncomingAsset(*asset);
}

void IncomingReviewController::revealNewFile(const QString& eventID) {
    if (const auto* event = eventNamed(eventID.toStdString()); event && model_) model_->revealIncomingAsset(event->newAsset);
}

void IncomingReviewController::focusSelectedEvent() {
    if (const auto* event = shownEvent(); event && model_) model_->focusIncomingEvent(*event);
}

void IncomingReviewController::toggleMonitor() {
    if (!model_) return;
    if (model_->isIncomingMonitorRunning()) {
        model_->pauseIncomingMonitor();
    } else {
        model_->resumeIncomingMonitor();
    }
}

void IncomingReviewController::compareFolders(const QString& matchedAssetID) {
    const auto* event = shownEvent();
    // One comparison runs at a time; a further request is ignored until the callback clears the
    // flag.
    if (!event || !model_ || isComparingFolders_) return;
    // Looks through the matched assets alone, so the identifier of the new file finds nothing and
    // no comparison starts.
    const auto found = std::find_if(event->matchedAssets.begin(), event->matchedAssets.end(),
                                    [&](const auto& a) { return a.id == matchedAssetID.toStdString(); });
    if (found == event->matchedAssets.end()) return;
    // Set before the call. If the callback ran inside it and the flag were set afterwards, the
    // flag would stay on and block later comparisons.
    isComparingFolders_ = true;
    emit comparingChanged();
    // The window may close before the comparison returns: its result is then dropped.
    model_->compareIncomingFolders(
        event->newAsset, *found,
        [self = QPointer<IncomingReviewController>(this), event = *event,
         matched = *found](std::optional<FolderComparisonResult> result) {
            if (!self) return;
            // Cleared before the result is tested, so a comparison that brought none also lets the
            // next one start.
            self->isComparingFolders_ = false;
            emit self->comparingChanged();
            // Uses the event and asset copied at the request, since groups_ may have been replaced
            // while the comparison ran.
            if (result) self->presentComparison(FolderComparisonContext{event, matched, std::move(*result)});
        });
}

void IncomingReviewController::presentComparison(FolderComparisonContext context) {
    // Closes an earlier sheet first, so comparison_ refers to one controller at a time.
    closeComparison();
    FolderComparisonController::Actions actions;
    // Empties itself when the model is destroyed, which turns the actions below into no-ops. They
    // capture no `this`, so they do not depend on the review controller.
    const QPointer<ScanViewModel> model = model_;
    actions.merge = [model](const FolderComparisonResult& comparison, FolderComparisonSide side,
                            FolderComparisonController::MergeProgressed progress, std::stop_token stop,
                            FolderComparisonController::MergeDone done) {
        // The model takes `done` before `progress`, the reverse of the order in which the action
        // receives them.
        if (model) model->mergeIncomingFolders(comparison, side, std::move(done), std::move(progress), std::move(stop));
    };
    // The event is copied here because the context is moved into the new controller further down.
    actions.trashIncomingFolder = [model, event = context.event] {
        if (model) model->moveIncomingFolderToTrash(event);
    };
    actions.reveal = [model](const FileURL& url) {
        if (model) model->revealInFinder(url);
    };
    // Owned by this object, so a sheet still open when the review controller is destroyed goes
    // with it.
    comparison_ = new FolderComparisonController(std::move(context), std::move(actions), this);
    connect(comparison_, &FolderComparisonController::closeRequested, this, &IncomingReviewController::closeComparison);
    emit comparisonChanged();
}

void IncomingReviewController::closeComparison() {
    if (!comparison_) return;
    // Deleted later: the sheet may be handling one of its own signals right now.
    comparison_->deleteLater();
    // Cleared and announced at once, so views let go of the controller before the event loop
    // deletes it. Callbacks of a merge still running then find their QPointer empty.
    comparison_ = nullptr;
    emit comparisonChanged();
}

void IncomingReviewController::dismissError() {
    // Dismisses only while there is a message, so closing an alert whose error is already gone
    // does not call the model.
    if (model_ && model_->errorMessage()) model_->dismissError();
}

QVariantList IncomingReviewController::errorAlertButtons() const {
    QVariantList buttons;
    // An error with a path gives two buttons, Copy Path and then OK; one without a path gives OK
    // alone.
    if (model_ && model_->errorPath()) {
        buttons.push_back(QVariantMap{{"action", 1}, {"title", QString::fromStdString(L10n::tr("Copy Path"))}, {"role", "copy"}});
    }
    buttons.push_back(QVariantMap{{"action", 0}, {"title", QString::fromStdString(L10n::tr("OK"))}, {"role", "plain"}});
    return buttons;
}

void IncomingReviewController::dismissMergeRecoveryMessage() {
    if (model_) model_->dismissMergeRecoveryMessage();
}

} // namespace veradon
