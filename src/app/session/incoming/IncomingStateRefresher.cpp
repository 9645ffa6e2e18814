#include "app/session/incoming/IncomingStateRefresher.hpp"

#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {

IncomingStateRefresher::IncomingStateRefresher(std::shared_ptr<MainExecutor> owner, Read read, Apply apply)
    : owner_(std::move(owner)), read_(std::move(read)), apply_(std::move(apply)) {}

std::uint64_t IncomingStateRefresher::request(std::function<void()> applied) {
    const std::uint64_t number = ++*requests_;
    if (applied) waiting_.emplace_back(number, std::move(applied));
    // A job that has not started yet is replaced by this one; whichever runs answers every request
    // made before it started.
    worker_.submit([this, read = read_, requests = requests_, owner = owner_] {
        const std::uint64_t answered = requests->load();
        auto state = std::make_shared<std::optional<IncomingStateSnapshot>>();
        try {
            *state = read();
        } catch (...) {
            // The mirror stays as it is; the requests still count as answered.
        }
        owner->post([this, state, answered] { deliver(std::move(*state), answered); });
    });
    return number;
}

void IncomingStateRefresher::deliver(std::optional<IncomingStateSnapshot> state, std::uint64_t answered) {
    answered_ = answered;
    if (state) {
        apply_(*state, answered);
        // What the owner left in the state (the mirror it replaced) is freed on a thread of its own:
        // ten thousand events take longer to free than a frame lasts.
        if (state->events || state->directoryGroups) BackgroundActivity::start([spent = std::move(*state)] {});
    }
    while (!waiting_.empty() && waiting_.front().first <= answered) {
        auto applied = std::move(waiting_.front().second);
        waiting_.pop_front();
        applied();
    }
}

} // namespace veradon
