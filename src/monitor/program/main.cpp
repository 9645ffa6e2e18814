// veradon-monitor: the background agent that watches the library folders for new videos.

#include "monitor/runtime/MonitorAgent.hpp"
#include "platform/log/Log.hpp"

int main() {
    veradon::Log::setSubsystem("com.orvanta.Tessalin.Monitor");
    veradon::MonitorAgent agent(veradon::MonitorAgent::Options{});
    return agent.run();
}
