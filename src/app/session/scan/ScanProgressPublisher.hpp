#pragma once

#include <chrono>
#include <optional>

#include "app/session/scan/SessionClock.hpp"
#include "core/model/progress/ScanPhase.hpp"
#include "core/model/progress/ScanProgress.hpp"

namespace veradon {

// The throttle between a scan's progress reports and the published progress: every report becomes
// the newest progress; it is published at most once every 0.2 s unless forced, and only when it
// differs from what is published, so the views do not redraw for every file.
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
    static constexpr std::chrono::milliseconds kPublicationInterval{200};

    explicit ScanProgressPublisher(SessionClock clock = steadySessionClock()) : clock_(std::move(clock)) {}

    // Keeps the progress (a missing phase filled from `activePhase`; the floor while it is behind
    // that) as the newest one. Returns the value to assign to the published progress, or nothing
    // when the interval has not passed (the newest value goes out with a later publication) or the
    // value equals `published`. A publication that assigns nothing still starts a new interval.
    std::optional<ScanProgress> publish(ScanProgress progress, bool force, std::optional<ScanPhase> activePhase,
                                        const ScanProgress& published);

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
