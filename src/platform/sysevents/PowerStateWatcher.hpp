#pragma once

#include <optional>

#include "platform/power/ProcessInfo.hpp"

namespace veradon {

// Samples the power and thermal state (external power, low-power mode, thermal state) so that a
// periodic poll can wake its owner only when one of them changed.
class PowerStateWatcher {
public:
    struct Sample {
        bool onExternalPower = true;
        bool lowPowerMode = false;
        ThermalState thermalState = ThermalState::nominal;
        bool operator==(const Sample&) const = default;
    };

    explicit PowerStateWatcher(ProcessInfo info = ProcessInfo());

    Sample sample() const;
    // Takes a sample; true when it differs from the previous one (the first call only records).
    bool changed();

private:
    ProcessInfo info_;
    std::optional<Sample> last_;
};

} // namespace veradon
