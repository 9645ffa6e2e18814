/*
 * Presents one finished folder comparison and drives the merge or the Trash move that may follow
 * it. The getters compute their values from the stored comparison, the checked statuses and the
 * merge state, and the slots change that state and emit a signal so that bound views read again. A
 * merge takes two steps: the chosen side waits as pending, then the confirmation takes it out and
 * hands it to the merge action. The progress and done callbacks of that action write to the same
 * fields without a lock, so they have to arrive on this object's thread.
 */
#include "app/presenters/review/FolderComparisonController.hpp"

#include <QPointer>
#include <QVariantMap>

#include "app/presenters/review/FolderComparisonContent.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Json.hpp"

namespace veradon {
namespace {

namespace content = folder_comparison_content;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The name also serves as a key: views get it from statusFilters and hand it back to
// setStatusShown.
QString statusName(FolderDifferenceStatus status) { return q(json::enumName(status, kFolderDifferenceStatusNames)); }

// The reverse of statusName, found by naming each status in turn, so the two cannot drift apart.
// An unknown name gives nothing.
std::optional<FolderDifferenceStatus> statusNamed(const QString& name) {
    for (const auto status : kAllFolderDifferenceStatuses) {
        if (statusName(status) == name) return status;
    }
    return std::nullopt;
}

// Takes exactly the two names that mergeCards puts under "side". The match is case sensitive, and
// callers ignore a call with any other text.
std::optional<FolderComparisonSide> sideNamed(const QString& name) {
    if (name == QStringLiteral("incoming")) return FolderComparisonSide::incoming;
    if (name == QStringLiteral("existing")) return FolderComparisonSide::existing;
    return std::nullopt;
}

} // namespace

FolderComparisonController::FolderComparisonController(FolderComparisonContext context, Actions actions,
                                                       QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      actions_(std::move(actions)),
      selectedStatuses_(content::initialStatuses()) {}

QString FolderComparisonController::verdictTitle() const { return q(content::verdictTitle(context_.comparison)); }
QString FolderComparisonController::verdictDetail() const { return q(content::verdictDetail(context_.comparison)); }
bool FolderComparisonController::differs() const { return content::differs(context_.comparison); }

// Lists the unchecked statuses too, since a hidden one could otherwise not be switched on again.
QVariantList FolderComparisonController::statusFilters() const {
    QVariantList list;
    for (const auto status : kAllFolderDifferenceStatuses) {
        list.append(QVariantMap{{"status", statusName(status)},
                                {"title", q(title(status))},
                                {"icon", q(std::string(systemImage(status)))},
                                {"checked", selectedStatuses_.contains(status)}});
    }
    return list;
}

QVariantList FolderComparisonController::rows() const {
    QVariantList list;
    for (const auto& item : content::filteredItems(context_.comparison, selectedStatuses_)) {
        list.append(QVariantMap{{"path", q(item.relativePath)},
                                {"status", statusName(item.status)},
                                {"title", q(title(item.status))},
                                {"icon", q(std::string(systemImage(item.status)))},
                                {"newSize", q(content::sideSize(item.incomingSize))},
                                {"newDate", q(content::sideDate(item.incomingModifiedAt))},
                                {"existingSize", q(content::sideSize(item.existingSize))},
                                {"existingDate", q(content::sideDate(item.existingModifiedAt))}});
    }
    return list;
}

QVariantList FolderComparisonController::mergeCards() const {
    // Both cards are compared with this one side, so they are never both primary.
    const auto recommended = context_.comparison.recommendedMergeTarget();
    const auto card = [&](FolderComparisonSide side, const char* name, const char* detail, const char* icon) {
        return QVariantMap{{"side", QString::fromLatin1(name)},
                           {"title", q(content::mergeTitle(context_.comparison, side))},
                           {"detail", q(L10n::tr(detail))},
                           {"icon", QString::fromLatin1(icon)},
                           {"primary", side == recommended}};
    };
    return {card(FolderComparisonSide::existing, "existing",
                 "Put missing new files into the existing folder, then remove the new folder.", "arrow.right.to.line"),
            card(FolderComparisonSide::incoming, "incoming",
                 "Put missing existing files into the new folder, then remove the existing folder.",
                 "arrow.left.to.line")};
}

// The text can be read while nothing is pending, for example just after a cancel, so the
// recommended side stands in for a missing choice.
QString FolderComparisonController::mergeConfirmationMessage() const {
    return q(content::mergeMessage(context_.comparison,
                                   pendingMergeTarget_.value_or(context_.comparison.recommendedMergeTarget())));
}

QString FolderComparisonController::mergeResultMessage() const {
    return mergeResult_ ? q(content::mergedMessage(*mergeResult_)) : QString();
}

QString FolderComparisonController::mergeProgressText() const {
    return isMerging_ ? q(content::mergeProgressText(mergeProgress_, isCancellingMerge_)) : QString();
}

// Progress is also empty when no merge runs, so an idle sheet reads -1 as well.
double FolderComparisonController::mergeProgressFraction() const {
    return content::mergeProgressFraction(mergeProgress_).value_or(-1.0);
}

void FolderComparisonController::setStatusShown(const QString& status, bool shown) {
    const auto parsed = statusNamed(status);
    if (!parsed) return;
    // insert reports false for a status already shown and erase reports 0 for one already hidden.
    // Either way nothing changed and no signal goes out: hiding `equal` on a fresh sheet erases 0
    // entries and returns here.
    if (shown ? !selectedStatuses_.insert(*parsed).second : selectedStatuses_.erase(*parsed) == 0) return;
    emit filterChanged();
}

void FolderComparisonController::chooseMergeTarget(const QString& side) {
    const auto parsed = sideNamed(side);
    if (!parsed || isMerging_) return;
    pendingMergeTarget_ = parsed;
    emit stateChanged();
}

void FolderComparisonController::confirmMerge() {
    if (!pendingMergeTarget_) return;
    // Copied out first, because the reset empties the optional. Once the merge starts, the signal
    // from runMerge announces both the closed confirmation and the running merge.
    const auto target = *pendingMergeTarget_;
    pendingMergeTarget_.reset();
    runMerge(target);
}

// Withdraws a choice that still waits for confirmation. A merge under way is stopped by
// cancelRunningMerge instead.
void FolderComparisonController::cancelMerge() {
    if (!pendingMergeTarget_) return;
    pendingMergeTarget_.reset();
    emit stateChanged();
}

void FolderComparisonController::requestIncomingFolderTrash() {
    if (isMerging_) return;
    confirmsIncomingFolderTrash_ = true;
    emit stateChanged();
}

void FolderComparisonController::confirmIncomingFolderTrash() {
    confirmsIncomingFolderTrash_ = false;
    emit stateChanged();
    if (actions_.trashIncomingFolder) actions_.trashIncomingFolder();
    // Comes last, since the review controller answers it by letting go of this object.
    emit closeRequested();
}

void FolderComparisonController::cancelIncomingFolderTrash() {
    if (!confirmsIncomingFolderTrash_) return;
    confirmsIncomingFolderTrash_ = false;
    emit stateChanged();
}

void FolderComparisonController::acknowledgeMergeResult() {
    mergeResult_.reset();
    emit stateChanged();
    emit closeRequested();
}

void FolderComparisonController::reveal(const QString& side) {
    const auto parsed = sideNamed(side);
    if (!parsed || !actions_.reveal) return;
    actions_.reveal(*parsed == FolderComparisonSide::incoming ? context_.comparison.incomingFolder
                                                              : context_.comparison.existingFolder);
}

void FolderComparisonController::cancelRunningMerge() {
    if (!canCancelRunningMerge()) return;
    // The request only asks the merge to stop. isMerging_ stays true until the done callback
    // arrives, and this flag meanwhile changes the progress text and blocks a second cancel.
    isCancellingMerge_ = true;
    mergeStop_.request_stop();
    emit stateChanged();
}

void FolderComparisonController::runMerge(FolderComparisonSide target) {
    if (isMerging_ || !actions_.merge) return;
    isMerging_ = true;
    isCancellingMerge_ = false;
    mergeProgress_.reset();
    // A stop source stays stopped once asked, so without a new one the merge after a cancelled
    // merge would begin already stopped.
    mergeStop_ = std::stop_source();
    emit stateChanged();
    // The sheet may be closed before the merge returns: its progress and result are then dropped.
    const QPointer<FolderComparisonController> self(this);
    // The token shares the stop state with mergeStop_ and stays usable after this object is gone.
    // Destroying the source does not request a stop, so closing the sheet does not cancel the
    // merge.
    actions_.merge(
        context_.comparison, target,
        [self](const MergeProgress& progress) {
            // Progress that arrives after the result is dropped too, or it would fill
            // mergeProgress_ again on an idle sheet.
            if (!self || !self->isMerging_) return;
            self->mergeProgress_ = progress;
            emit self->stateChanged();
        },
        mergeStop_.get_token(),
        [self](std::optional<FolderMergeResult> result) {
            if (!self) return;
            self->isMerging_ = false;
            self->isCancellingMerge_ = false;
            self->mergeProgress_.reset();
            // Without a result this stays empty, so hasMergeResult is false and the merge cards
            // can be used again.
            self->mergeResult_ = std::move(result);
            emit self->stateChanged();
        });
}

} // namespace veradon
