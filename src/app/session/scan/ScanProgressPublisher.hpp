#pragma once

#include <chrono>
#include <optional>

#include "app/qt/AnimationBeat.hpp"
#include "app/session/scan/SessionClock.hpp"
#include "core/model/progress/ScanPhase.hpp"
#include "core/model/progress/ScanProgress.hpp"

namespace veradon {

// The throttle between a scan's progress reports and the published progress: every report becomes
// the newest progress, and the views are told of it on the animation beat (`due`), at most once an
// interval and only when it differs from what is published, so that they draw a few times a second
// whatever the number and the kinds of the reports, in the frames the window draws anyway. A forced
// publication (the run's start, a pause, a stop, its end) goes out at once.
//
// A resumed run starts from the progress of its checkpoint and then works through its files again
// from the beginning (the cache makes that quick). While its reports are behind that first progress
// (an earlier phase, or a smaller overall share), the newest progress is the first one with the
// report's files in work: the shown share and phase never go back to a new start, and the reports
// show again as soon as they come past it.
//
// Threading: main thread only.
class ScanProgressPublisher {
public:
    static constexpr std::chrono::milliseconds kPublicationInterval = AnimationBeat::kInterval;

    explicit ScanProgressPublisher(SessionClock clock = steadySessionClock()) : clock_(std::move(clock)) {}

    // Keeps the progress (a missing phase filled from `activePhase`; the floor while it is behind
    // that) as the newest one. Forced, it is published: returns the value to assign to the published
    // progress, or nothing when it equals `published` (a new interval starts all the same).
    // Otherwise it waits for the beat: nothing.
    std::optional<ScanProgress> publish(ScanProgress progress, bool force, std::optional<ScanPhase> activePhase,
                                        const ScanProgress& published);

    // On the beat: whether a publication is due, most of an interval having passed since the last
    // one (the beat's timer may come a little early). A due publication starts a new interval.
    bool due();

    const ScanProgress& latest() const { return latest_; }
    // The next publication goes through whatever the time (the start of a run).
    void resetInterval() { lastPublication_.reset(); }
    // The progress a resumed run shows first, or nothing (a new run, the end of a run).
    void setFloor(std::optional<ScanProgress> floor);

private:
    SessionClock clock_;
    ScanProgress latest_;
    std::optional<ScanProgress> floor_;
    double floorShare_ = 0; // the floor's overall share
    std::optional<std::chrono::steady_clock::time_point> lastPublication_;
};

} // namespace veradon
