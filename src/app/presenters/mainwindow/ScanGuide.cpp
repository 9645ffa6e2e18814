/*
 * Works out what the scan guide card shows from the scan's progress, a few flags and a time value.
 * activeStageIndex maps the progress to one of six phases, and currentMessage starts from that
 * phase and steps through the messages as time passes. The functions hold no state, so the caller
 * supplies the clock and must pass 0 as the time when the rotation should rest. Texts are looked
 * up on each call and so follow the current language.
 */
#include "app/presenters/mainwindow/ScanGuide.hpp"

#include <cmath>

#include "core/base/Localization.hpp"

namespace veradon::scan_guide {

namespace {

constexpr int kPhaseCount = 6;

struct MessageText {
    const char* systemImage;
    const char* title;
    const char* detail;
    const char* tip;
    const char* tint;
};

// The position in this table is the phase index that activeStageIndex returns, so reordering the
// entries would change which text belongs to which stage.
constexpr MessageText kMessages[kPhaseCount] = {
    {"folder.badge.gearshape", "Find every video",
     "Veradon walks the selected folders and records metadata locally, so repeat scans can skip unchanged files.",
     "Start from the broadest library folder when you want duplicates across projects.", "blue"},
    {"bolt.circle.fill", "Filter obvious twins",
     "Same-size videos get a quick sample check before the app spends time on full exact hashes.",
     "The prefilter keeps huge libraries moving without weakening exact-match confidence.", "yellow"},
    {"number.square.fill", "Confirm exact copies", "Only likely byte-for-byte candidates receive complete file hashes.",
     "Exact duplicates are the easiest cleanup wins, because their content matches byte for byte.", "orange"},
    {"film.stack.fill", "Run the 5-frame screen",
     "A fast five-frame pass rejects pairs that only look similar at a glance.",
     "This stage helps separate duplicate exports from different takes shot in the same place.", "cyan"},
    {"viewfinder", "Fingerprint likely matches",
     "Strong candidates get richer visual fingerprints before anything becomes a duplicate group.",
     "Probable matches stay reviewable, so you can keep control over important footage.", "magenta"},
    {"checkmark.seal.fill", "Verify the proof",
     "The final pass checks timing consistency and prepares duplicate groups with keeper suggestions.",
     "Use the Proof Inspector before moving archive or client footage to Trash.", "green"},
};

// The index must lie between 0 and 5; it is not checked here. The phase number counts from 1, so
// index 4 becomes phase 5.
ScanGuideMessage messageAt(int index) {
    const MessageText& text = kMessages[index];
    return {index, index + 1, text.systemImage, L10n::tr(text.title), L10n::tr(text.detail), L10n::tr(text.tip),
            text.tint};
}

} // namespace

std::vector<ScanGuideMessage> scanTimeline() {
    std::vector<ScanGuideMessage> messages;
    for (int i = 0; i < kPhaseCount; ++i) messages.push_back(messageAt(i));
    return messages;
}

// Stages are tested from the last to the first, so counts from earlier stages cannot hold the
// guide back. With 40 videos to hash and no probes or candidates yet, the result is 2; once there
// are videos to probe, it is 3.
int activeStageIndex(const ScanProgress& p) {
    if (p.phase == ScanPhase::verifyMatches) return 5;
    // With 10 candidates and 4 fingerprinted the stage is 4; when all 10 are done it is 5, even
    // before the phase itself changes to verification.
    if (p.visualCandidateVideos > 0) return p.visualFingerprintedVideos < p.visualCandidateVideos ? 4 : 5;
    if (p.visualProbeVideos > 0) return 3;
    if (p.exactHashVideos > 0) return 2;
    if (p.exactPrefilterVideos > 0) return 1;
    // The search for duplicates may have begun before any of the counts above is known; it already
    // counts as the prefilter stage.
    if (p.phase == ScanPhase::findDuplicates) return 1;
    return 0;
}

ScanGuideMessage pausedMessage(const ScanProgress& progress) {
    // Only the symbol, title, detail and tint are replaced. The phase number and tip stay those of
    // the stage where the scan stopped.
    ScanGuideMessage message = messageAt(activeStageIndex(progress));
    message.systemImage = "pause.fill";
    message.title = L10n::tr("Scan paused");
    message.detail = L10n::tr("Veradon keeps the current phase ready. Resume when your Mac is free again.");
    message.tint = "orange";
    return message;
}

std::vector<ScanGuideMessage> everyMessage() {
    std::vector<ScanGuideMessage> messages = scanTimeline();
    // Any progress would do here, because the paused title and detail are fixed and its tip is
    // already among the six phases.
    messages.push_back(pausedMessage(ScanProgress{}));
    return messages;
}

ScanGuideMessage currentMessage(const ScanProgress& progress, bool isScanning, bool isPaused, bool reduceMotion,
                                double time, double cycleDuration) {
    if (isPaused) return pausedMessage(progress);
    const int base = isScanning ? activeStageIndex(progress) : 0;
    if (reduceMotion) return messageAt(base);
    // With base 2, a time of 40 and a cycle of 7.5, this gives 5 whole steps; 2 + 5 = 7 wraps to
    // index 1, which is phase 2.
    double steps = std::trunc(time / cycleDuration);
    // A cycle of 0 makes the quotient infinite or NaN, and converting that to an index would be
    // undefined. The card then stays on its base message.
    if (!std::isfinite(steps)) steps = 0;
    const double index = std::fmod(static_cast<double>(base) + std::fmod(steps, kPhaseCount), kPhaseCount);
    // fmod keeps the sign of its first operand, so a time before the reference date can give a
    // negative index. With base 0, a step of -1 becomes 5.
    return messageAt(static_cast<int>(index < 0 ? index + kPhaseCount : index));
}

bool isLive(bool isScanning, bool isPaused, bool reduceMotion) { return isScanning && !isPaused && !reduceMotion; }
bool isActive(bool isScanning, bool isPaused) { return isScanning && !isPaused; }

double animationTime(bool isScanning, bool isPaused, bool reduceMotion, double time) {
    return isLive(isScanning, isPaused, reduceMotion) ? time : 0;
}

std::string modeLabel(bool isScanning) { return L10n::tr(isScanning ? "Live guide" : "Ready guide"); }

std::string phaseLabel(const ScanGuideMessage& message) {
    return L10n::format("Phase %d of %d", {std::int64_t{message.phaseNumber}, std::int64_t{kPhaseCount}});
}

std::string railCaption() {
    return L10n::tr("Six phases: local scan, exact checks, visual screening, full fingerprints, and verification.");
}

std::string railAccessibilityValue(int activeIndex) {
    return L10n::format("Currently phase %d of %d", {std::int64_t{activeIndex + 1}, std::int64_t{kPhaseCount}});
}

// The shown phase takes precedence over the reached ones. With active 2 and preview 4, segments 0
// to 2 are tinted at 0.52, segment 4 at 0.95, and segments 3 and 5 stay faint white.
ScanGuideRailSegment railFill(int index, const ScanGuideMessage& message, int activeIndex, int previewIndex) {
    const double border = index == previewIndex ? 0.30 : 0.08;
    if (index == previewIndex) return {message.tint, 0.95, border};
    if (index <= activeIndex) return {message.tint, 0.52, border};
    return {"white", 0.11, border};
}

// The sine term runs from 0 to 2, which gives the range 0.34 to 0.78. Each bar is 0.72 radians
// ahead of the one before, so at time 0 they rest at about 0.56, 0.71 and 0.78 instead of looking
// alike.
double slotOpacity(int index, double time) { return 0.34 + 0.22 * (1 + std::sin(0.72 * index + 2.2 * time)); }

// The drift swings between -18 and 18 points and repeats about every 8.5 seconds. At time 0 it is
// 0, so an active card with reduced motion keeps its band still but at the brighter opacity.
double bandDrift(bool active, double time) { return active ? 18 * std::sin(0.74 * time) : 0; }
double bandOpacity(bool active) { return active ? 0.90 : 0.44; }

} // namespace veradon::scan_guide
