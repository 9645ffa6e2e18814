#pragma once

namespace veradon {

// The two kinds of scan session model: one application-wide model that wires the application to the
// monitor agent, and one model per main window.
enum class ScanViewModelRole { applicationRuntime, windowSession };

} // namespace veradon
