#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace veradon {

// One child process started with posix_spawn (never through a shell): standard input reads
// /dev/null, standard output and standard error each go to a pipe of their own, and no other
// descriptor of this process reaches the child (ours are close-on-exec, and the child closes every
// descriptor above 2 before it runs the program). The child is addressed through a pidfd, so a kill
// can never reach an unrelated process that was given a reused process id.
//
// Threading: `kill()` may be called from any thread at any time, also after the child has been
// reaped (it then does nothing). `collect()` belongs to one thread and may be called once.
class ChildProcess {
public:
    // How the child ended: `status` is the exit code when it exited, else the number of the
    // signal that ended it (as the platform's process object reports it).
    struct Termination {
        int status = 0;
        bool signaled = false;
    };

    struct Output {
        std::string standardOutput;
        std::string standardError;
        Termination termination;
    };

    // Starts `program` (an absolute path) with `arguments` (without the program name) in this
    // process's working folder and environment. Throws std::system_error when it cannot start.
    static std::shared_ptr<ChildProcess> spawn(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads both pipes concurrently until the child has exited, then takes what is left in them
    // without waiting for descendants that may still hold them open, and reaps the child.
    // `onDeadline` is called once, on this thread, when `deadline` passes while the child runs.
    Output collect(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                   const std::function<void()>& onDeadline = {});

    // Sends SIGKILL through the pidfd. Returns true when the signal was delivered (the child had
    // not yet been reaped).
    bool kill() noexcept;

    pid_t pid() const { return pid_; }

private:
    ChildProcess(pid_t pid, int pidfd, int standardOutput, int standardError);
    void reap();

    pid_t pid_;
    int pidfd_;
    int standardOutput_;
    int standardError_;
    bool reaped_ = false;
    Termination termination_;
};

} // namespace veradon
