#pragma once

namespace veradon {

// The machine's thermal pressure, in rising order.
enum class ThermalState { nominal, fair, serious, critical };

} // namespace veradon
