#include "app/session/monitor/MonitorWakePoster.hpp"

#include <future>
#include <memory>

#include "core/monitor/MonitorIPC.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

namespace {
ThreadExecutor& poster() {
    // Never destroyed: posts queued at exit are not waited for.
    static auto* executor = new ThreadExecutor();
    return *executor;
}
} // namespace

void MonitorWakePoster::post(const std::string& name) {
    poster().post([name] { MonitorIPC::post(name); });
}

void MonitorWakePoster::waitForPosts() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    poster().post([done] { done->set_value(); });
    future.wait();
}

} // namespace veradon
