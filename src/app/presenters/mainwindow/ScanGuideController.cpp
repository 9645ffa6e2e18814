/*
 * Feeds the scan guide card with values computed from the model's scan state, the reduced-motion
 * setting and a stored time. Changes of the model or the setting go through refresh, which starts
 * or stops the beat and announces the card as changed. The getters store nothing: each one
 * computes its answer from the current state through the scan_guide functions. The stored time
 * moves only while the card is live and is 0 otherwise, which keeps a resting card on its base
 * message.
 */
#include "app/presenters/mainwindow/ScanGuideController.hpp"

#include "app/presenters/common/LanguageWatcher.hpp"
#include "app/presenters/common/ReducedMotion.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }

// One text of every message the card can show, each once.
QStringList everyText(std::string ScanGuideMessage::*text) {
    // The paused message repeats the tip of a phase, so the check for duplicates keeps that tip
    // from being listed twice. The order of first appearance is kept.
    QStringList texts;
    for (const ScanGuideMessage& message : scan_guide::everyMessage()) {
        if (!texts.contains(qs(message.*text))) texts.push_back(qs(message.*text));
    }
    return texts;
}
} // namespace

ScanGuideController::ScanGuideController(QObject* parent)
    : QObject(parent), reduceMotion_(reduced_motion::isOn()), clock_([] { return Date::now().secondsSince2001(); }) {
    // A language change touches both the current card and the full text lists. The lists have a
    // signal of their own because they depend on the language alone, not on progress or time.
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &ScanGuideController::cardChanged);
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &ScanGuideController::textsChanged);
}

void ScanGuideController::setModel(ScanViewModel* model) {
    if (model_ == model) return;
    // The old model's connections are cut first; otherwise its scan would still refresh a card
    // that now shows another model.
    disconnect(scanConnection_);
    disconnect(progressConnection_);
    model_ = model;
    if (model_) {
        scanConnection_ = connect(model_, &ScanViewModel::scanStateChanged, this, &ScanGuideController::refresh);
        progressConnection_ = connect(model_, &ScanViewModel::progressChanged, this, &ScanGuideController::refresh);
    }
    // This also runs for a null model, which counts as not scanning, so the beat is left and the
    // time returns to 0.
    refresh();
}

void ScanGuideController::setReduceMotion(bool value) {
    if (reduceMotion_ == value) return;
    reduceMotion_ = value;
    refresh();
}

void ScanGuideController::setClock(Clock clock) {
    clock_ = std::move(clock);
    // Only a live card takes the new clock's time at once. A resting card must keep time 0, or its
    // message would rotate away from the base.
    if (isLive()) time_ = clock_();
    emit cardChanged();
}

// Without a model the card behaves as if idle, with default progress and both flags false.
ScanProgress ScanGuideController::progress() const { return model_ ? model_->progress() : ScanProgress{}; }
bool ScanGuideController::isScanning() const { return model_ && model_->isScanning(); }
bool ScanGuideController::isPaused() const { return model_ && model_->isPaused(); }
bool ScanGuideController::isLive() const { return scan_guide::isLive(isScanning(), isPaused(), reduceMotion_); }
bool ScanGuideController::isActive() const { return scan_guide::isActive(isScanning(), isPaused()); }

void ScanGuideController::refresh() {
    // The timeline exists only in the live state; it starts now, and leaving it rebuilds the card
    // once for time 0.
    if (isLive()) {
        // refresh runs on every progress change, so joining only once keeps a running beat from
        // being restarted by each update. The time then advances in tick, not with the progress.
        if (!beat_.isJoined()) {
            time_ = clock_();
            beat_.join(AnimationBeat::beatsFor(scan_guide::kRefreshInterval));
        }
    } else {
        beat_.leave();
        time_ = 0;
    }
    emit cardChanged();
}

void ScanGuideController::tick() {
    ++ticks_;
    time_ = clock_();
    emit cardChanged();
}

ScanGuideMessage ScanGuideController::message() const {
    // The time is the stored one, not a fresh reading of the clock, so the title, detail and rail
    // read after one signal agree on the step of the rotation.
    return scan_guide::currentMessage(progress(), isScanning(), isPaused(), reduceMotion_, time_);
}

QString ScanGuideController::systemImage() const { return qs(message().systemImage); }
QString ScanGuideController::tint() const { return qs(message().tint); }
// This depends on scanning alone, so a scan that is paused but not ended still reads "Live guide".
QString ScanGuideController::modeLabel() const { return qs(scan_guide::modeLabel(isScanning())); }
QString ScanGuideController::phaseLabel() const { return qs(scan_guide::phaseLabel(message())); }
QString ScanGuideController::title() const { return qs(message().title); }
QString ScanGuideController::detail() const { return qs(message().detail); }
QString ScanGuideController::tip() const { return qs(message().tip); }
QStringList ScanGuideController::titles() const { return everyText(&ScanGuideMessage::title); }
QStringList ScanGuideController::details() const { return everyText(&ScanGuideMessage::detail); }
QStringList ScanGuideController::tips() const { return everyText(&ScanGuideMessage::tip); }
QString ScanGuideController::railCaption() const { return qs(scan_guide::railCaption()); }
QString ScanGuideController::railAccessibilityValue() const {
    // Reports the stage the scan has reached, not the phase being previewed, so the spoken value
    // does not change with the rotation.
    return qs(scan_guide::railAccessibilityValue(scan_guide::activeStageIndex(progress())));
}

QVariantList ScanGuideController::rail() const {
    const auto timeline = scan_guide::scanTimeline();
    const int active = scan_guide::activeStageIndex(progress());
    // The phase number counts from 1 and the rail from 0. A paused message carries its stage's
    // number, so during a pause the preview falls on the active segment.
    const int preview = message().phaseNumber - 1;
    QVariantList segments;
    for (int i = 0; i < static_cast<int>(timeline.size()); ++i) {
        const auto segment = scan_guide::railFill(i, timeline[static_cast<std::size_t>(i)], active, preview);
        segments.push_back(QVariantMap{{"tint", qs(segment.tint)},
                                       {"opacity", segment.opacity},
                                       {"borderOpacity", segment.borderOpacity}});
    }
    return segments;
}

QVariantList ScanGuideController::slotOpacities() const {
    // Outside the live state the time is 0, so the three bars hold their staggered resting
    // opacities.
    const double t = scan_guide::animationTime(isScanning(), isPaused(), reduceMotion_, time_);
    return {scan_guide::slotOpacity(0, t), scan_guide::slotOpacity(1, t), scan_guide::slotOpacity(2, t)};
}

double ScanGuideController::bandDrift() const {
    // Activity and time are passed separately because reduced motion stops the drift while the
    // scan still counts as active for the band's opacity.
    return scan_guide::bandDrift(isActive(), scan_guide::animationTime(isScanning(), isPaused(), reduceMotion_, time_));
}
double ScanGuideController::bandOpacity() const { return scan_guide::bandOpacity(isActive()); }

} // namespace veradon
