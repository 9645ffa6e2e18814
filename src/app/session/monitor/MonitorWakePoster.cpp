#include "app/session/monitor/MonitorWakePoster.hpp"

#include <future>
#include <memory>

#include "core/monitor/MonitorIPC.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

namespace {
ThreadExecutor& poster() {
    // Never destroyed; the process waits for the posts queued on it as for other background work.
    static auto* executor = new ThreadExecutor();
    return *executor;
}
} // namespace

void MonitorWakePoster::post(const std::string& name) {
    // A post still queued or running at exit would use the bus connection while it is torn down.
    poster().post([name, activity = std::make_shared<BackgroundActivity>()] { MonitorIPC::post(name); });
}

void MonitorWakePoster::waitForPosts() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    poster().post([done] { done->set_value(); });
    future.wait();
}

} // namespace veradon
