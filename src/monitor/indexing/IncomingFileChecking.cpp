/*
 * Turns a check's start uptime into one logged line of elapsed time.
 */
#include "monitor/indexing/IncomingFileChecking.hpp"

#include "platform/base/Numbers.hpp"
#include "platform/log/Log.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {

void IncomingFileChecking::logAttemptCompleted(double startUptime) {
    // Uptime counts seconds, so a start of 10.0 read at 11.5 logs 1500 ms.
    Log::info("IncomingPerformance", "Incremental attempt completed: total_ms=" +
                                         numbers::fixedDecimal((ProcessInfo::uptime() - startUptime) * 1000.0, 6));
}

} // namespace veradon
