#pragma once

#include <string>
#include <vector>

#include "app/presenters/common/CendrelTheme.hpp"
#include "core/model/progress/ScanProgress.hpp"

namespace veradon {

// One phase message of the scan guide. Texts are localized when the timeline is read.
struct ScanGuideMessage {
    int id = 0;
    int phaseNumber = 1;
    std::string systemImage;
    std::string title;
    std::string detail;
    std::string tip;
    std::string tint; // a CendrelTheme member name

    bool operator==(const ScanGuideMessage&) const = default;
};

// One segment of the guide's six-phase rail: its colour (a theme member at an opacity) and the
// opacity of its white border.
struct ScanGuideRailSegment {
    std::string tint;
    double opacity = 0;
    double borderOpacity = 0;

    bool operator==(const ScanGuideRailSegment&) const = default;
};

// The scan guide card of the main window's sidebar without its drawing: which phase the scan is in,
// which message the card shows at a moment (the rotation is tied to the clock: one step every
// cycleDuration seconds of the time given, which is seconds since 1 January 2001), the paused
// message, the rail colours and the animated values of the icon and the backdrop band.
namespace scan_guide {

inline constexpr double kRefreshInterval = 1;
inline constexpr double kCycleDuration = 7.5;

// The six phase messages, in order, localized now.
std::vector<ScanGuideMessage> scanTimeline();
// The phase the scan is in, 0 to 5.
int activeStageIndex(const ScanProgress& progress);
ScanGuideMessage pausedMessage(const ScanProgress& progress);
// Every message the card can show, localized now: the six phases, then the paused one (whose tip is
// its phase's).
std::vector<ScanGuideMessage> everyMessage();
ScanGuideMessage currentMessage(const ScanProgress& progress, bool isScanning, bool isPaused, bool reduceMotion,
                                double time, double cycleDuration = kCycleDuration);

// The card animates (ticks, pulses, drifts) only while a scan runs unpaused and motion is allowed.
bool isLive(bool isScanning, bool isPaused, bool reduceMotion);
// The icon and backdrop are "active" while a scan runs unpaused.
bool isActive(bool isScanning, bool isPaused);
// The time handed to the icon and the backdrop: the card's time, or 0 when they stand still.
double animationTime(bool isScanning, bool isPaused, bool reduceMotion, double time);

// "Live guide" while scanning, else "Ready guide".
std::string modeLabel(bool isScanning);
// "Phase 2 of 6".
std::string phaseLabel(const ScanGuideMessage& message);
std::string railCaption();
std::string railAccessibilityValue(int activeIndex);

// Segment i of the rail.
ScanGuideRailSegment railFill(int index, const ScanGuideMessage& message, int activeIndex, int previewIndex);
// Opacity of activity bar `index` (0 to 2) at `time`: pulses between 0.34 and 0.78.
double slotOpacity(int index, double time);
// The backdrop band's downward drift in points and its opacity.
double bandDrift(bool active, double time);
double bandOpacity(bool active);

} // namespace scan_guide
} // namespace veradon
