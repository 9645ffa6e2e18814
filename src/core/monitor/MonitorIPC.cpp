/*
 * Defines the notification names and forwards posts to the shared center. Sender and receiver meet
 * only through these exact strings, so both processes must agree on them.
 */
#include "core/monitor/MonitorIPC.hpp"

#include "platform/ipc/DistributedNotificationCenter.hpp"

namespace veradon {

const std::string MonitorIPC::wake = "com.orvanta.Tessalin.monitor.wake.v2";
const std::string MonitorIPC::changed = "com.orvanta.Tessalin.monitor.changed.v2";
const std::string MonitorIPC::openReview = "com.orvanta.Tessalin.open-review";

void MonitorIPC::post(const std::string& name) { DistributedNotificationCenter::shared().post(name); }

} // namespace veradon
