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
// Threading: main thread only.
class ScanProgressPublisher {
public:
    static constexpr std::chrono::milliseconds kPublicationInterval{200};

    explicit ScanProgressPublisher(SessionClock clock = steadySessionClock()) : clock_(std::move(clock)) {}

    // Keeps the progress (a missing phase filled from `activePhase`) as the newest one. Returns the
    // value to assign to the published progress, or nothing when the interval has not passed (the
    // newest value goes out with a later publication) or the value equals `published`. A publication
    // that assigns nothing still starts a new interval.
    std::optional<ScanProgress> publish(ScanProgress progress, bool force, std::optional<ScanPhase> activePhase,
                                        const ScanProgress& published);

    const ScanProgress& latest() const { return latest_; }
    // The next publication goes through whatever the time (the start of a run).
    void resetInterval() { lastPublication_.reset(); }

private:
    SessionClock clock_;
    ScanProgress latest_;
    std::optional<std::chrono::steady_clock::time_point> lastPublication_;
};

} // namespace veradon
