/*
 * Compares each power sample with the one before. changed stores the new sample on each call, so a
 * lasting change is reported once.
 */
#include "platform/sysevents/PowerStateWatcher.hpp"

#include <utility>

namespace veradon {

PowerStateWatcher::PowerStateWatcher(ProcessInfo info) : info_(std::move(info)) {}

PowerStateWatcher::Sample PowerStateWatcher::sample() const {
    return {info_.powerSources().onExternalPower, info_.isLowPowerModeEnabled(), info_.thermalState()};
}

bool PowerStateWatcher::changed() {
    const Sample now = sample();
    const bool differs = last_ && *last_ != now;
    last_ = now;
    return differs;
}

} // namespace veradon
