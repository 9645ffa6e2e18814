#pragma once

#include <functional>

#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// An executor that runs each task at once on the thread that posts it. The scan session model hands
// it to the scan pipeline, so the pipeline's per-event hand-over is a plain call on the scan thread
// that feeds the bounded `ScanEventChannel`; the main thread is never waited for per event.
class CallingThreadExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override { task(); }
};

} // namespace veradon
