/*
 * Finds the progress inside whichever case an event holds and gives each kind a fixed name.
 */
#include "core/pipeline/ScanEvent.hpp"

namespace veradon {

const ScanProgress* ScanEvent::progress() const {
    return std::visit(
        [](const auto& value) -> const ScanProgress* {
            // Decided at compile time because Warning has no progress member. Another case without
            // one would fail to compile until it is handled here.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Warning>) {
                return nullptr;
            } else {
                // Points into the event's own payload, so it is valid only while the event lives
                // and its payload is not replaced.
                return &value.progress;
            }
        },
        payload);
}

const char* caseName(ScanEvent::Kind kind) {
    switch (kind) {
    case ScanEvent::Kind::phaseStarted: return "phaseStarted";
    case ScanEvent::Kind::phaseFinished: return "phaseFinished";
    case ScanEvent::Kind::discovered: return "discovered";
    case ScanEvent::Kind::metadataChecked: return "metadataChecked";
    case ScanEvent::Kind::metadataSkipped: return "metadataSkipped";
    case ScanEvent::Kind::probeScreened: return "probeScreened";
    case ScanEvent::Kind::candidateFound: return "candidateFound";
    case ScanEvent::Kind::pairVerified: return "pairVerified";
    case ScanEvent::Kind::groupBuilt: return "groupBuilt";
    case ScanEvent::Kind::progress: return "progress";
    case ScanEvent::Kind::warning: return "warning";
    }
    // Fallback for a value outside the enumerators.
    return "unknown";
}

} // namespace veradon
