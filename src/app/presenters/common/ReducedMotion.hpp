#pragma once

#include <optional>

namespace veradon {

// The desktop's reduce-motion preference for the animated views. VERADON_REDUCE_MOTION ("1" or "0")
// overrides it, for tests and screenshots; otherwise the desktop's setting is read once per process
// and motion stays on when the desktop does not say.
namespace reduced_motion {
bool isOn();
// The override an environment value gives: "1" on, "0" off, anything else none.
std::optional<bool> fromEnvironmentValue(const char* value);
} // namespace reduced_motion

} // namespace veradon
