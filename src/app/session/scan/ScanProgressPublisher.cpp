/*
 * Each report passes through `publish`, which completes its phase, holds it at the floor while it
 * is behind, and keeps it in `latest_`. An unforced report stops there until `due` says on the
 * beat that its time has come. Both ways write `lastPublication_`, so a forced publication also
 * puts off the next one on the beat.
 */
#include "app/session/scan/ScanProgressPublisher.hpp"

#include "core/model/progress/ScanProgressShare.hpp"

namespace veradon {

namespace {

// A missing phase ranks below every real one, so it counts as behind a floor that has a phase.
int phaseRank(const std::optional<ScanPhase>& phase) { return phase ? static_cast<int>(*phase) : -1; }

} // namespace

void ScanProgressPublisher::setFloor(std::optional<ScanProgress> floor) {
    floor_ = std::move(floor);
    floorShare_ = floor_ ? scan_progress_share::overallFraction(*floor_) : 0;
}

std::optional<ScanProgress> ScanProgressPublisher::publish(ScanProgress progress, bool force,
                                                           std::optional<ScanPhase> activePhase,
                                                           const ScanProgress& published) {
    if (!progress.phase) progress.phase = activePhase;
    if (floor_ && (phaseRank(progress.phase) < phaseRank(floor_->phase) ||
                   scan_progress_share::overallFraction(progress) < floorShare_)) {
        ScanProgress held = *floor_;
        held.activeFiles = std::move(progress.activeFiles);
        progress = std::move(held);
    }
    latest_ = std::move(progress);
    if (!force) return std::nullopt;
    lastPublication_ = clock_();
    if (latest_ == published) return std::nullopt;
    return latest_;
}

bool ScanProgressPublisher::due() {
    const auto now = clock_();
    // For an interval of 100 ms, a beat after 80 ms is due and one after 79 ms is not.
    if (lastPublication_ && now - *lastPublication_ < kPublicationInterval * 4 / 5) return false;
    lastPublication_ = now;
    return true;
}

} // namespace veradon
