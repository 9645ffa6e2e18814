#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veradon {

// Starts programs for the user (launchDetached) at the scheduling and I/O priority the process had
// when the launcher was made. On Linux both are attributes of each thread, inherited by the threads
// and children a thread makes, and an ordinary user may lower them but never raise them again. So a
// process that runs its own work at background priority makes the launcher first: the launcher's
// thread keeps the starting priority, and every program it starts gets it, whatever the thread that
// asks for the start runs at.
class StartingPriorityLauncher {
public:
    StartingPriorityLauncher();
    ~StartingPriorityLauncher();
    StartingPriorityLauncher(const StartingPriorityLauncher&) = delete;
    StartingPriorityLauncher& operator=(const StartingPriorityLauncher&) = delete;

    // Starts the program on the launcher's thread and returns once it has started; throws what
    // launchDetached throws. Thread-safe.
    void launch(const std::filesystem::path& program, const std::vector<std::string>& arguments);

private:
    struct Request {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::promise<void> started;
    };
    void serve(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Request> requests_;
    std::jthread thread_; // last: starts once the members it uses exist
};

} // namespace veradon
