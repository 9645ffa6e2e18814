#include "app/session/scan/ScanProgressPublisher.hpp"

namespace veradon {

std::optional<ScanProgress> ScanProgressPublisher::publish(ScanProgress progress, bool force,
                                                           std::optional<ScanPhase> activePhase,
                                                           const ScanProgress& published) {
    if (!progress.phase) progress.phase = activePhase;
    latest_ = std::move(progress);
    const auto now = clock_();
    if (!force && lastPublication_ && now - *lastPublication_ < kPublicationInterval) return std::nullopt;
    lastPublication_ = now;
    if (latest_ == published) return std::nullopt;
    return latest_;
}

} // namespace veradon
